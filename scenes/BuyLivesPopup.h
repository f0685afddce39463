// BuyLivesPopup ("Popups/BuyLivesPopup"): offered when the player lacks the lives to start or
// replay a level. Its icon pulses while the popup lives; Buy swaps it for the shop, with the
// top bar brought above the shop.
#pragma once

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/ui/Text.h"
#include "ui/Popup.h"

namespace pq {

class BuyLivesPopup : public Popup {
 public:
  engine::Handle<engine::ui::Text> tip;
  engine::Handle<engine::ui::Text> btnText;  // the buy button's label
  engine::Handle<engine::GameObject> icon;   // the pulsing icon
  engine::Handle<engine::GameObject> dark;   // the popup's own darkening layer

  void OnBuy();
  // Shows the popup's own darkening layer only when no opening panel is active.
  void FindAndCreatePanel();
  // Pulses the icon for as long as the popup lives.
  engine::Routine Anima();

 protected:
  void Awake() override;
};

}  // namespace pq
