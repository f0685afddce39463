// BuyBoosterButton: one of the four purchasable-booster buttons of the match-3 screen. It
// shows the player's count of its prop, or an offer to buy one when the player has none.
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "match3/TileTypes.h"

namespace pq {

class BuyBoosterButton : public engine::Component {
 public:
  BoosterType boosterType = BoosterType::HorizontalBomb;
  engine::Handle<engine::GameObject> amountGroup;  // shown while the player owns some
  engine::Handle<engine::GameObject> moreGroup;    // shown while the player owns none
  engine::Handle<engine::ui::Text> amountText;
  int32_t propID = 0;  // the server's prop id (10001 ... 10004)

  void UpdateAmount(int32_t amount);
};

}  // namespace pq
