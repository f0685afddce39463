#include "engine/Input.h"

namespace engine {

// Pointer events are taken and dropped until the UI element model dispatches them.
void Input::QueuePointer(PointerPhase phase, Vec2 canvasPosition, int pointerId) {
  queue_.push_back({phase, canvasPosition, pointerId});
}

void Input::Dispatch(const Time&) { queue_.clear(); }
GameObject* Input::HitTestUI(Vec2) const { return nullptr; }
GameObject* Input::HitTestWorld(Vec2) const { return nullptr; }
std::optional<Rect> CanvasRectOf(const GameObject&) { return std::nullopt; }

}  // namespace engine
