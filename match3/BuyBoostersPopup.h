// BuyBoostersPopup: "Popups/BuyBoostersPopup", opened from a booster button when the player
// owns none of that booster. It shows the booster, its price and the player's diamonds, and
// buys one through the server (paid with diamonds); with too few diamonds it opens the shop.
// The popup stays open after a purchase; the player closes it.
#pragma once

#include <memory>

#include "engine/Handle.h"
#include "engine/Sprite.h"

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match3/BuyBoosterButton.h"
#include "ui/AnimatedButton.h"
#include "ui/Popup.h"

namespace pq {

class BuyBoostersPopup : public Popup {
 public:
  static constexpr int32_t kBuyWithDiamonds = 4;  // the purchase type passed to the server

  std::shared_ptr<engine::Sprite> horizontalBombSprite, verticalBombSprite, dynamiteSprite, colorBombSprite;
  engine::Handle<engine::ui::Text> boosterNameText;
  engine::Handle<engine::ui::Text> boosterDescriptionText;
  engine::Handle<engine::ui::Image> boosterImage;
  engine::Handle<engine::ui::Text> propNumText;
  engine::Handle<engine::ui::Text> boosterCostText;  // the price of one
  engine::Handle<engine::ui::Text> diamondNum;       // the player's diamonds
  engine::Handle<engine::GameObject> coinParticles;
  engine::Handle<AnimatedButton> buyBtn;       // animated: a double tap buys once
  engine::Handle<BuyBoosterButton> buyButton;  // the button whose booster is sold

  // Shows `button`'s booster and makes the buy button buy it.
  void SetBooster(BuyBoosterButton* button);
  // The buy button: behind the loading overlay, buys one or opens the shop.
  void Purchase();

 protected:
  void Start() override;
};

}  // namespace pq
