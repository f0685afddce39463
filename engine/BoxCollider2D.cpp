/*
 * Tests points against boxes that may be moved, turned or scaled, and finds the objects under a
 * point. OverlapPoint brings the point into the box's local space, while bounds takes the corners
 * out to world space. The Physics2D functions gather hits from the active and persistent scenes
 * and order them by the sprites' sorting order.
 */
#include "engine/BoxCollider2D.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/SpriteRenderer.h"

namespace engine {
Vec2 BoxCollider2D::localSize() const {
  // The sprite's size is used only when both sides are 0; a size of (5, 0) stays as it is.
  if (size.x != 0 || size.y != 0) return size;
  auto* sr = gameObject()->GetComponent<SpriteRenderer>();
  return sr ? sr->localSize() : Vec2{0, 0};
}

bool BoxCollider2D::OverlapPoint(Vec2 world) const {
  // Taking the object's own z puts the point in the collider's plane, so depth doesn't disturb a
  // tilted transform.
  Vec3 local = transform().InverseTransformPoint({world.x, world.y, transform().position().z});
  Vec2 half = localSize() * 0.5f;
  // Negative sizes count by magnitude, and the edges belong to the box.
  half = {std::fabs(half.x), std::fabs(half.y)};
  return std::fabs(local.x - offset.x) <= half.x && std::fabs(local.y - offset.y) <= half.y;
}

Rect BoxCollider2D::bounds() const {
  Vec2 half = localSize() * 0.5f;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool first = true;
  // Rotation can make any corner the outermost: a 2 × 2 box turned by 45 degrees has bounds about
  // 2.83 wide.
  for (Vec2 corner : {Vec2{-half.x, -half.y}, Vec2{half.x, -half.y}, Vec2{-half.x, half.y}, Vec2{half.x, half.y}}) {
    Vec3 w = transform().TransformPoint({offset.x + corner.x, offset.y + corner.y, 0});
    x0 = first ? w.x : std::min(x0, w.x);
    y0 = first ? w.y : std::min(y0, w.y);
    x1 = first ? w.x : std::max(x1, w.x);
    y1 = first ? w.y : std::max(y1, w.y);
    first = false;
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

int BoxCollider2D::sortingOrder() const {
  auto* sr = gameObject()->GetComponentInParent<SpriteRenderer>();
  return sr ? sr->sortingOrder : 0;
}

namespace Physics2D {

std::vector<GameObject*> OverlapPointAll(Vec2 world) {
  std::vector<std::pair<int, GameObject*>> hits;  // (sorting order, object), in tree order
  if (!Engine::exists()) return {};
  Engine& e = Engine::current();
  for (GameObject* root : {e.activeScene()->root(), e.persistentScene()->root()})
    for (BoxCollider2D* c : root->GetComponentsInChildren<BoxCollider2D>())
      if (c->isActiveAndEnabled() && !c->gameObject()->IsDestroyingInHierarchy() && c->OverlapPoint(world))
        hits.emplace_back(c->sortingOrder(), c->gameObject());
  // Topmost first: higher order first; among equals, later in tree order first.
  std::reverse(hits.begin(), hits.end());
  // Hits A(0), B(5), C(0) are reversed to C, B, A and sorted to B, C, A; an unstable sort could
  // swap C and A.
  std::stable_sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<GameObject*> out;
  // An object with several colliders under the point is listed once, at its topmost hit.
  for (auto& [order, obj] : hits)
    if (std::find(out.begin(), out.end(), obj) == out.end()) out.push_back(obj);
  return out;
}

GameObject* OverlapPoint(Vec2 world) {
  auto all = OverlapPointAll(world);
  return all.empty() ? nullptr : all.front();
}

}  // namespace Physics2D
}  // namespace engine
