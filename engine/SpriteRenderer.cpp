/*
 * Measures sprites in local and world units and gathers those to draw. Both world measures start
 * from localSize, but size ignores rotation while bounds follows it.
 */
#include "engine/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace engine {
Vec2 SpriteRenderer::localSize() const {
  if (!sprite) return {0, 0};
  // A zero or negative pixelsPerUnit counts as 100, so the division below stays valid.
  float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 100;
  return {sprite->width / ppu, sprite->height / ppu};
}

Vec2 SpriteRenderer::size() const {
  Vec2 s = localSize();
  Vec3 scale = transform().lossyScale();
  return {s.x * std::fabs(scale.x), s.y * std::fabs(scale.y)};
}

Rect SpriteRenderer::bounds() const {
  Vec2 half = localSize() * 0.5f;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool first = true;
  // Rotation can make any corner the outermost: a 2 by 1 sprite turned 90 degrees gives a box 1
  // wide and 2 high.
  for (Vec2 corner : {Vec2{-half.x, -half.y}, Vec2{half.x, -half.y}, Vec2{-half.x, half.y}, Vec2{half.x, half.y}}) {
    Vec3 w = transform().TransformPoint({corner.x, corner.y, 0});
    x0 = first ? w.x : std::min(x0, w.x);
    y0 = first ? w.y : std::min(y0, w.y);
    x1 = first ? w.x : std::max(x1, w.x);
    y1 = first ? w.y : std::max(y1, w.y);
    first = false;
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<const SpriteRenderer*> SpriteRenderer::DrawList() {
  std::vector<const SpriteRenderer*> out;
  if (!Engine::exists()) return out;
  Engine& e = Engine::current();
  for (GameObject* root : {e.activeScene()->root(), e.persistentScene()->root()})
    for (SpriteRenderer* r : root->GetComponentsInChildren<SpriteRenderer>())
      if (r->sprite && r->isActiveAndEnabled() && !r->gameObject()->IsDestroyingInHierarchy()) out.push_back(r);
  // Stability matters: equal orders keep the gathering order, active scene before persistent
  // scene.
  std::stable_sort(out.begin(), out.end(),
                   [](const SpriteRenderer* a, const SpriteRenderer* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

}  // namespace engine
