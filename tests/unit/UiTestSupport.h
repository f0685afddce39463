// Helpers shared by the UI tests.
#pragma once

#include <string>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/ui/RectTransform.h"

namespace pqtest {

// A UI object at a rectangle given in its parent's lower-left-based units.
inline engine::GameObject* Box(const std::string& name, engine::GameObject* parent, engine::Rect r) {
  engine::GameObject* g = engine::ui::CreateUiObject(name, parent);
  auto* rt = engine::ui::RectOf(g);
  rt->SetAnchors({0, 0}, {0, 0});
  rt->pivot = {0, 0};
  rt->anchoredPosition = {r.x, r.y};
  rt->sizeDelta = {r.width, r.height};
  return g;
}

}  // namespace pqtest
