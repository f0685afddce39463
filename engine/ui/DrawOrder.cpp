/*
 * Flattens the shown UI trees into one list, bottom first, and hit-tests by walking that list
 * backwards. CanvasOrder gathers root canvases from the active and the persistent scene and sorts
 * them; DrawList then appends the graphics of each canvas depth first. Nothing is cached: a hit
 * test rebuilds the whole list, so it sees the tree as it is at that moment.
 */
#include "engine/ui/DrawOrder.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {
namespace {

// Looks at the object's own flags alone. That is enough because the walks go down from the top and
// skip the whole subtree of a hidden object.
bool Shown(const GameObject& g) { return g.activeSelf() && !g.IsDestroying(); }

// Root canvases in tree order; a canvas's subtree is not searched further.
void FindCanvases(GameObject& obj, std::vector<Canvas*>& out) {
  for (GameObject* child : obj.GetChildren()) {
    if (!Shown(*child)) continue;
    if (auto* c = child->GetComponent<Canvas>()) {
      if (c->enabled()) out.push_back(c);
      continue;
    }
    FindCanvases(*child, out);
  }
}

void CollectGraphics(const GameObject& obj, std::vector<const Graphic*>& out) {
  for (auto& comp : obj.components()) {
    auto* g = dynamic_cast<const Graphic*>(comp.get());
    if (g && g->enabled() && !g->IsDestroying()) out.push_back(g);
  }
  for (GameObject* child : obj.GetChildren()) {
    if (!Shown(*child)) continue;
    // A nested canvas keeps its place in the tree, as its sortingOrder is not consulted here; when
    // disabled, it takes its subtree out of the list.
    if (auto* nested = child->GetComponent<Canvas>(); nested && !nested->enabled()) continue;
    CollectGraphics(*child, out);
  }
}

}  // namespace

std::vector<Canvas*> CanvasOrder() {
  std::vector<Canvas*> out;
  if (!Engine::exists()) return out;
  Engine& e = Engine::current();
  FindCanvases(*e.activeScene()->root(), out);
  FindCanvases(*e.persistentScene()->root(), out);
  // The sort must be stable to keep tree order among equals: orders 0, 5, 0 become first, third,
  // second.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

std::vector<const Graphic*> DrawList() {
  std::vector<const Graphic*> out;
  for (Canvas* c : CanvasOrder()) CollectGraphics(*c->gameObject(), out);
  return out;
}

Graphic* RaycastTop(Vec2 p) {
  auto list = DrawList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Graphic* g = *it;
    if (!g->raycastTarget || !g->ContainsPoint(p)) continue;
    // A graphic whose groups let raycasts through is passed over, and the search goes on with what
    // lies beneath it.
    if (!CanvasGroup::BlocksRaycastsOf(*g->gameObject())) continue;
    return const_cast<Graphic*>(g);
  }
  return nullptr;
}

}  // namespace engine::ui
