// Pointer events of the UI and the small interfaces a component derives from to receive them.
// Routing: an event goes to the topmost raycast target under the pointer, then up its parent
// chain to the nearest object (itself included) that has an active, enabled component handling
// that kind of event; every such component on that object receives it, in component order.
// A PointerEventData is only valid during the call; keep Handles, not its pointers.
#pragma once

#include "engine/Math.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

struct PointerEventData {
  int pointerId = 0;
  Vec2 position;                 // canvas units
  Vec2 pressPosition;            // where the pointer went down
  Vec2 delta;                    // movement since this pointer's previous event
  Vec2 scrollDelta;              // wheel movement of a scroll event
  GameObject* target = nullptr;  // the raycast target under the pointer, or nullptr
  bool dragging = false;
  // A down handler may clear this so that dragging starts with the first movement
  // (a slider follows the pointer at once; a scroll view waits for a real drag).
  bool useDragThreshold = true;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& data) = 0;
};

// Sent to the object that received the down event, wherever the pointer is released.
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& data) = 0;
};

// A press and a release over the same handler, without a drag in between.
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& data) = 0;
};

class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};

// The object that takes drags is chosen when the pointer goes down (nearest IDragHandler);
// begin, drag and end events go to that object's handlers.
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& data) = 0;
};

class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& data) = 0;
};

class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& data) = 0;
};

}  // namespace engine::ui
