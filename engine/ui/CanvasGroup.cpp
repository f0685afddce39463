/*
 * Works out an object's effective alpha and switches by walking from it up the tree. The three
 * queries share that walk and differ only in how they combine the groups.
 */
#include "engine/ui/CanvasGroup.h"

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"

namespace engine::ui {
namespace {
// Calls fn on each enabled group from `obj` upwards, until a group ignores its parents.
template <class Fn>
void ForEachGroup(const GameObject& obj, Fn&& fn) {
  for (const GameObject* g = &obj; g; g = g->parent()) {
    bool stop = false;
    for (auto& c : g->components()) {
      auto* group = dynamic_cast<const CanvasGroup*>(c.get());
      // A disabled or dying group is skipped whole, so its ignoreParentGroups does not stop the
      // walk either.
      if (!group || group->IsDestroying() || !group->enabled()) continue;
      fn(*group);
      stop = stop || group->ignoreParentGroups;
    }
    if (stop) return;
  }
}
}  // namespace

float CanvasGroup::AlphaOf(const GameObject& obj) {
  float a = 1;
  // Two groups at 0.5 give 0.25; with no group the result stays 1.
  ForEachGroup(obj, [&](const CanvasGroup& g) { a *= g.alpha; });
  return a;
}

bool CanvasGroup::InteractableOf(const GameObject& obj) {
  bool on = true;
  ForEachGroup(obj, [&](const CanvasGroup& g) { on = on && g.interactable; });
  return on;
}

bool CanvasGroup::BlocksRaycastsOf(const GameObject& obj) {
  bool on = true;
  ForEachGroup(obj, [&](const CanvasGroup& g) { on = on && g.blocksRaycasts; });
  return on;
}

void CanvasGroup::Describe(nlohmann::json& out) const { out["alpha"] = alpha; }

}  // namespace engine::ui
