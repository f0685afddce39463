// Pointer input: mouse, touch and the automation driver's taps all arrive as queued pointer
// events in canvas units (the 1080 × 1920 reference canvas, origin at the lower left).
// They are dispatched at the input step of the next frame (step 3, before the Updates):
// UI handlers get them through the event system (topmost raycast target first), and the
// per-frame pointer state below is recorded for game code that polls it in Update.
// Pointer 0 is the primary pointer (the mouse, the first finger, automation taps).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/Time.h"

namespace engine {

class GameObject;
namespace ui {
class EventSystem;
}

enum class PointerPhase { Down, Move, Up, Scroll };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  Vec2 position;  // canvas units
  int pointerId = 0;
  Vec2 scrollDelta;  // Scroll only: wheel steps, y > 0 away from the player
};

class Input {
 public:
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  void QueuePointer(PointerPhase phase, Vec2 canvasPosition, int pointerId = 0);
  void QueueScroll(Vec2 canvasPosition, Vec2 delta);
  // Delivers what was queued before this frame, in order; events queued meanwhile wait for
  // the next frame.
  void Dispatch(const Time& time);

  // --- the primary pointer in the current frame ---
  // It went down during this frame's dispatch.
  bool GetPointerDown() const { return down_; }
  // It is held at the end of this frame's dispatch.
  bool GetPointer() const { return held_; }
  // It was released during this frame's dispatch.
  bool GetPointerUp() const { return up_; }
  // Its last known position, canvas units.
  Vec2 pointerPosition() const { return position_; }

  // The topmost UI element under the point that takes pointer events, or nullptr.
  GameObject* HitTestUI(Vec2 canvasPosition) const;
  // The world object under the point (through the main camera, highest sorting order
  // first), or nullptr. UI elements above it do not hide it.
  GameObject* HitTestWorld(Vec2 canvasPosition) const;
  // True when a UI element takes the primary pointer at its current position.
  bool IsPointerOverUI() const { return HitTestUI(position_) != nullptr; }

  ui::EventSystem& eventSystem() { return *events_; }

 private:
  std::vector<PointerEvent> queue_;
  std::unique_ptr<ui::EventSystem> events_;
  bool down_ = false;
  bool held_ = false;
  bool up_ = false;
  Vec2 position_;
};

// Where an object shows on the canvas: a UI element's rectangle, or a world sprite's
// bounds seen through the main camera; nothing for objects that show nowhere.
std::optional<Rect> CanvasRectOf(const GameObject& obj);

}  // namespace engine
