/*
 * Fills the row from one store good and wires its button, then swaps the amount for the full-lives
 * text and hides the button if the player has no room for more.
 */
#include "hub/ShopItemTop2.h"

#include <string>

#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "ui/AnimatedButton.h"

namespace pq {

void ShopItemTop2::Init(const CurrencyStoreltemData& item, std::function<void()> ua) {
  if (price) price->text = item.goodsPrice.value_or("");
  if (tip) tip->text = "+" + std::to_string(item.goodsNum);
  if (btn) {
    btn->onClick().RemoveAllListeners();
    btn->onClick().AddListener(std::move(ua));
  }
  // Comes last, because it may overwrite the amount set above.
  CheckIsMaxLive();
}

void ShopItemTop2::CheckIsMaxLive() {
  GameRoot* root = GameRoot::Instance;
  if (!root || !root->userManager) return;
  const UserManager& um = *root->userManager;
  if (um.life < um.maxLife) return;
  if (tip) tip->text = LangManager::GetInstance().UpdateLang(1025);
  if (btn) btn->gameObject()->SetActive(false);
}

}  // namespace pq
