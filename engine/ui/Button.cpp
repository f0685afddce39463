/*
 * Lets a click through to the listeners only while the button and its canvas groups allow it;
 * Describe reports that combined state.
 */
#include "engine/ui/Button.h"

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"

namespace engine::ui {

bool Button::IsInteractable() const { return interactable && CanvasGroup::InteractableOf(*gameObject()); }

void Button::OnPointerClick(PointerEventData&) {
  if (!IsInteractable()) return;
  onClick.Invoke();
}

void Button::Describe(nlohmann::json& out) const { out["interactable"] = IsInteractable(); }

}  // namespace engine::ui
