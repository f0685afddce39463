// Button: calls its onClick listeners when clicked, i.e. pressed and released over it
// without a drag in between. It takes pointer events through a raycast target on its object
// or below it (its Image, a label). A button that is not interactable (itself or through a
// canvas group) still stops the pointer from reaching what lies beneath it, but does not click.
#pragma once

#include "engine/Component.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class Button : public Component, public IPointerClickHandler {
 public:
  bool interactable = true;
  UiEvent<> onClick;

  // interactable, and every canvas group above allows interaction.
  bool IsInteractable() const;

  void OnPointerClick(PointerEventData& data) override;
  void Describe(nlohmann::json& out) const override;
};

}  // namespace engine::ui
