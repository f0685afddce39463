/*
 * Converts points between world space, the 0..1 viewport and canvas units for an orthographic
 * view, and finds the camera to use. The conversions all rest on viewRect, which is worked out
 * afresh on each call from the transform's position and orthographicSize, so a moved or zoomed
 * camera counts at once. The screen pair only scales the viewport pair by the canvas size.
 */
#include "engine/Camera.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"

namespace engine {
namespace {
constexpr float kMinSize = 1e-4f;

Camera* FirstCamera(GameObject* root) {
  // The object's own mark is tested too, since isActiveAndEnabled reads only the component's.
  for (Camera* c : root->GetComponentsInChildren<Camera>())
    if (c->isActiveAndEnabled() && !c->gameObject()->IsDestroying()) return c;
  return nullptr;
}
}  // namespace

Camera* Camera::main() {
  if (!Engine::exists()) return nullptr;
  for (GameObject* g : GameObject::FindGameObjectsWithTag("MainCamera"))
    for (auto& comp : g->components())
      if (auto* c = dynamic_cast<Camera*>(comp.get()); c && c->isActiveAndEnabled()) return c;
  Engine& e = Engine::current();
  if (Camera* c = FirstCamera(e.activeScene()->root())) return c;
  return FirstCamera(e.persistentScene()->root());
}

float Camera::aspect() const { return ui::Canvas::kWidth / ui::Canvas::kHeight; }

Vec2 Camera::viewSize() const {
  // Size 5 gives a height of 10 and, at 1080 / 1920 = 0.5625, a width of 5.625.
  float h = 2 * std::max(orthographicSize, kMinSize);
  return {h * aspect(), h};
}

Rect Camera::viewRect() const {
  Vec2 s = viewSize();
  Vec3 c = transform().position();
  return {c.x - s.x * 0.5f, c.y - s.y * 0.5f, s.x, s.y};
}

Vec2 Camera::WorldToViewportPoint(Vec3 world) const {
  Rect v = viewRect();
  return {(world.x - v.x) / v.width, (world.y - v.y) / v.height};
}

Vec3 Camera::ViewportToWorldPoint(Vec2 vp) const {
  Rect v = viewRect();
  return {v.x + vp.x * v.width, v.y + vp.y * v.height, 0};
}

Vec2 Camera::WorldToScreenPoint(Vec3 world) const {
  Vec2 vp = WorldToViewportPoint(world);
  return {vp.x * ui::Canvas::kWidth, vp.y * ui::Canvas::kHeight};
}

Vec3 Camera::ScreenToWorldPoint(Vec2 p) const {
  return ViewportToWorldPoint({p.x / ui::Canvas::kWidth, p.y / ui::Canvas::kHeight});
}

}  // namespace engine
