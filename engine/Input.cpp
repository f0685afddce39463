/*
 * Collects pointer and scroll events in a queue and replays them in arrival order on Dispatch.
 * Each event goes to the UI event system, and those of pointer 0 also update the down, held, up
 * and position state that game code polls. The hit tests and CanvasRectOf work on demand, apart
 * from the queue; whatever concerns world objects goes through the main camera and yields nothing
 * without one.
 */
#include "engine/Input.h"

#include <algorithm>

#include "engine/BoxCollider2D.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Input::Input() : events_(std::make_unique<ui::EventSystem>()) {}
// Defined here, where EventSystem is a complete type, because the unique_ptr member needs that to
// delete it.
Input::~Input() = default;

void Input::QueuePointer(PointerPhase phase, Vec2 canvasPosition, int pointerId) {
  queue_.push_back({phase, canvasPosition, pointerId, {}});
}

void Input::QueueScroll(Vec2 canvasPosition, Vec2 delta) {
  queue_.push_back({PointerPhase::Scroll, canvasPosition, 0, delta});
}

void Input::Dispatch(const Time&) {
  // Only the edges are cleared; held_ carries over between frames. A tap queued whole, Down then
  // Up, leaves down_ and up_ both true and held_ false.
  down_ = up_ = false;
  std::vector<PointerEvent> events;
  // Handlers may queue events while the loop runs; they land in the emptied queue_ and cannot
  // invalidate this iteration.
  events.swap(queue_);
  for (const PointerEvent& e : events) {
    bool primary = e.pointerId == 0;
    switch (e.phase) {
      case PointerPhase::Down:
        if (primary) {
          down_ = held_ = true;
          position_ = e.position;
        }
        events_->PointerDown(e.pointerId, e.position);
        break;
      case PointerPhase::Move:
        if (primary) position_ = e.position;
        events_->PointerMove(e.pointerId, e.position);
        break;
      case PointerPhase::Up:
        if (primary) {
          // An Up with no Down before it reports no release.
          if (held_) up_ = true;
          held_ = false;
          position_ = e.position;
        }
        events_->PointerUp(e.pointerId, e.position);
        break;
      case PointerPhase::Scroll:
        events_->Scroll(e.position, e.scrollDelta);
        break;
    }
  }
}

GameObject* Input::HitTestUI(Vec2 canvasPosition) const {
  ui::Graphic* g = ui::RaycastTop(canvasPosition);
  return g ? g->gameObject() : nullptr;
}

GameObject* Input::HitTestWorld(Vec2 canvasPosition) const {
  Camera* cam = Camera::main();
  if (!cam) return nullptr;
  return Physics2D::OverlapPoint(cam->ScreenToWorldPoint(canvasPosition).xy());
}

std::optional<Rect> CanvasRectOf(const GameObject& obj) {
  if (auto* rt = obj.GetComponent<ui::RectTransform>()) {
    if (!ui::Canvas::RootOf(obj)) return std::nullopt;
    return rt->canvasRect();
  }
  Camera* cam = Camera::main();
  if (!cam) return std::nullopt;
  std::optional<Rect> world;
  // A renderer without a sprite falls through to the box collider.
  if (auto* sr = obj.GetComponent<SpriteRenderer>(); sr && sr->sprite)
    world = sr->bounds();
  else if (auto* box = obj.GetComponent<BoxCollider2D>())
    world = box->bounds();
  if (!world) return std::nullopt;
  Vec2 a = cam->WorldToScreenPoint({world->x, world->y, 0});
  Vec2 b = cam->WorldToScreenPoint({world->x + world->width, world->y + world->height, 0});
  // Sorting the two corners keeps the size non-negative even if the projection flips an axis: x
  // values 300 and 100 give x0 = 100 and width 200.
  float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return Rect{x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0};
}

}  // namespace engine
