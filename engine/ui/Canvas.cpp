/*
 * Answers where a canvas stands in the object tree by walking up the parents, and builds canvas
 * objects.
 */
#include "engine/ui/Canvas.h"

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

bool Canvas::isRootCanvas() const {
  for (GameObject* g = gameObject()->parent(); g; g = g->parent())
    if (g->GetComponent<Canvas>()) return false;
  return true;
}

// The walk goes on to the top and keeps the last Canvas met, so the outermost wins.
Canvas* Canvas::RootOf(const GameObject& obj) {
  Canvas* root = nullptr;
  for (const GameObject* g = &obj; g; g = g->parent())
    if (auto* c = g->GetComponent<Canvas>()) root = c;
  return root;
}

GameObject* CreateCanvas(std::string name, int sortingOrder, GameObject* parent) {
  GameObject* obj = CreateUiObject(std::move(name), parent);
  obj->AddComponent<Canvas>()->sortingOrder = sortingOrder;
  return obj;
}

}  // namespace engine::ui
