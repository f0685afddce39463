/*
 * Switches the button between its count and its offer to buy, depending on whether the amount is
 * zero.
 */
#include "match3/BuyBoosterButton.h"

#include "engine/GameObject.h"

namespace pq {

void BuyBoosterButton::UpdateAmount(int32_t amount) {
  if (auto* g = amountGroup.get()) g->SetActive(amount != 0);
  if (auto* g = moreGroup.get()) g->SetActive(amount == 0);
  if (amount != 0)
    if (auto* t = amountText.get()) t->text = std::to_string(amount);
}

}  // namespace pq
