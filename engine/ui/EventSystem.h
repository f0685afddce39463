// EventSystem: turns pointer events into UI handler calls (see PointerHandlers.h for routing).
// Per pointer it remembers, from the moment it goes down, which objects handle the press, the
// click and a drag. A click is delivered on release when the click handler under the pointer
// is the one that was pressed and no drag started; a drag starts once the pointer has moved
// dragThreshold canvas units (or at the first movement when a down handler cleared
// useDragThreshold), and a drag taken by another object than the pressed one cancels the
// press (it gets its up event, and no click follows). Handlers that throw are logged; the
// remaining events still run. Owned by Input; state refers to objects through Handles only.
#pragma once

#include <map>

#include "engine/Handle.h"
#include "engine/Math.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

class EventSystem {
 public:
  float dragThreshold = 10;

  void PointerDown(int pointerId, Vec2 position);
  void PointerMove(int pointerId, Vec2 position);
  void PointerUp(int pointerId, Vec2 position);
  void Scroll(Vec2 position, Vec2 delta);

  bool pressed(int pointerId) const;
  bool dragging(int pointerId) const;
  // The object that received the press of this pointer (its down or click handler), or nullptr.
  GameObject* pressTarget(int pointerId) const;

 private:
  struct Pointer {
    Handle<GameObject> downHandler;
    Handle<GameObject> clickHandler;
    Handle<GameObject> dragHandler;
    Vec2 pressPosition;
    Vec2 position;
    bool dragging = false;
    bool useDragThreshold = true;
  };
  void Drag(int pointerId, Pointer& p, Vec2 delta);
  std::map<int, Pointer> pointers_;
};

}  // namespace engine::ui
