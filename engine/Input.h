// Pointer input: mouse, touch and the automation driver's taps all arrive as queued pointer
// events in canvas units (the 1080 × 1920 reference canvas, origin at the lower left).
// They are dispatched at the input step of the next frame to the topmost element that takes them.
#pragma once

#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/Time.h"

namespace engine {

class GameObject;

enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  Vec2 position;  // canvas units
  int pointerId = 0;
};

class Input {
 public:
  void QueuePointer(PointerPhase phase, Vec2 canvasPosition, int pointerId = 0);
  void Dispatch(const Time& time);

  // The topmost UI element under the point that takes pointer events, or nullptr.
  GameObject* HitTestUI(Vec2 canvasPosition) const;
  // The world sprite under the point (highest sorting order first), or nullptr.
  GameObject* HitTestWorld(Vec2 canvasPosition) const;

 private:
  std::vector<PointerEvent> queue_;
};

// Where an object shows on the canvas: a UI element's rectangle, or a world sprite's
// bounds seen through the camera; nothing for objects that show nowhere.
std::optional<Rect> CanvasRectOf(const GameObject& obj);

}  // namespace engine
