// CanvasGroup: fades and locks a whole UI subtree. Groups nest: the alpha of an element is the
// product of the alphas of the enabled groups above it (itself included), and a subtree is
// interactable or blocks raycasts only when every such group allows it. A group with
// ignoreParentGroups stops the walk upwards. Alpha does not affect hit tests.
#pragma once

#include "engine/Component.h"

namespace engine::ui {

class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  void SetAlpha(float a) { alpha = a; }

  // The combined values for `obj`, from the enabled groups on it and above it.
  static float AlphaOf(const GameObject& obj);
  static bool InteractableOf(const GameObject& obj);
  static bool BlocksRaycastsOf(const GameObject& obj);

  void Describe(nlohmann::json& out) const override;
};

}  // namespace engine::ui
