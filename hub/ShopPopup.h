// ShopPopup ("Popups/ShopPopup"): lives for diamonds, and coins, diamonds and lives for
// rewarded adverts with a daily limit per offer. The rows are laid out from the store data
// the start-up flow fetched (UserManager::storeInfo); the shop asks nothing when it opens.
// Every purchase goes through GameRoot::GetBuyGoods and every gain is shown by the reward
// popup. The opening routine places the shop directly beneath the topmost element of the
// safe area (see SceneBase).
#pragma once

#include <functional>
#include <memory>

#include "core/CurrencyStoreltemData.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "ui/Popup.h"

namespace engine::ui {
class Text;
}

namespace pq {

class UserManager;

// Row layout: the lives row, or an advert-paid row.
enum class E_GoodsUIType { top2 = 1, cen = 2 };
// Payment of a row.
enum class E_GoodsUseType { ads = 0, diamond = 2 };

class ShopPopup : public Popup {
 public:
  engine::ui::Text* diamondText = nullptr;  // caption of the diamonds section
  engine::ui::Text* diamondNum = nullptr;   // the player's diamonds beside it
  engine::ui::Text* titleText = nullptr;
  // Row containers and separator, top to bottom; all six take part in the opening animation.
  engine::Handle<engine::GameObject> top1, top2, cen, bar, bot1, bot2;
  std::shared_ptr<UserManager> userManager;

  void Init();
  void ItemInit(E_GoodsUIType uiType, E_GoodsUseType useType, const CurrencyStoreltemData& item);
  std::function<void()> GetFuncInit(E_GoodsUseType useType, std::shared_ptr<CurrencyStoreltemData> item,
                                    std::function<void(int)> ac, std::function<void()> adSucessCall);
  void GetByAds(std::shared_ptr<CurrencyStoreltemData> item, std::function<void(int)> ac);
  void GetByDiamond(std::shared_ptr<CurrencyStoreltemData> item);
  void UpdateLang();
  void Anima();
  void OnClose();

 protected:
  void Start() override;
  void Update(const engine::Time&) override;

 private:
  void OpenReward(int num, int type, std::function<void()> ac);
};

}  // namespace pq
