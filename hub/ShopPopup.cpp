/*
 * Builds the shop's rows from the player's store data and carries out their purchases. Start plays
 * the entrance and opens a loading popup, whose callback takes the user manager and then creates
 * one row for each offered good. A row's button runs a closure from GetFuncInit: an advert row
 * shows an advert and then asks for the good, a diamond row asks at once. A successful reply
 * raises events that refresh the lives rows and the red dot, and opens the reward popup if the
 * shop still exists.
 */
#include "hub/ShopPopup.h"

#include <string>

#include "ads/KoraAdsManager.h"
#include "core/CurrencyStoreInfo.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "hub/ShopItemCenter.h"
#include "hub/ShopItemTop2.h"
#include "ui/LoadingPopup.h"
#include "ui/SceneBase.h"
#include "ui/shared/CongratulationsPopup.h"

namespace pq {

namespace {

// The store data keeps the watched count too, in every list the good is in, so that the red
// dot and the next shop opened start from it.
void KeepCount(CurrencyStoreInfo& store, const std::string& goodsId, int vdoNum) {
  // All four lists are tried, as a good may be in more than one; a list without the id is left as
  // it is.
  for (CurrencyStoreInfo::Goods* dic : {&store.goldDic, &store.diamondDic, &store.physicalDic, &store.cenDic})
    if (dic->Contains(goodsId)) dic->At(goodsId).currentVodNum = vdoNum;
}

}  // namespace

void ShopPopup::Start() {
  SceneBase* scene = parentScene.get();
  Anima();
  if (!scene) return;
  auto self = engine::MakeHandle(this);
  scene->OpenPopup<LoadingPopup>("Popups/LoadingPopup", [self](LoadingPopup* loading) {
    if (ShopPopup* shop = self.get()) {
      // Taken before Init, which returns without building a row when there is no user manager.
      if (GameRoot* root = GameRoot::Instance) shop->userManager = root->userManager;
      shop->UpdateLang();
      shop->Init();
    }
    // Outside the check above, so the loading popup also goes away when the shop has been closed
    // meanwhile.
    loading->Close();
  });
}

void ShopPopup::UpdateLang() {
  LangManager& lang = LangManager::GetInstance();
  if (diamondText) diamondText->text = lang.UpdateLang(1023);
  if (titleText) titleText->text = lang.UpdateLang(1181);
}

// The diamond balance of the header follows the player state (a purchase changes it).
void ShopPopup::Update(const engine::Time&) {
  if (diamondNum && userManager) diamondNum->text = std::to_string(userManager->diamondNum);
}

void ShopPopup::Anima() {
  struct Step {
    engine::Handle<engine::GameObject> container;
    float scaleFrom;
    float fadeFrom;
  };
  const Step steps[] = {{top1, 0.06f, 0.1f}, {top2, 0.12f, 0.16f}, {cen, 0.18f, 0.22f},
                        {bar, 0.24f, 0.28f}, {bot1, 0.3f, 0.34f},  {bot2, 0.36f, 0.4f}};
  // The containers follow one another by 0.06 s, each growing for 0.2 s and fading in for 0.3 s.
  // The first grows from 0.06 to 0.26 and fades from 0.1 to 0.4; the last is done at 0.7.
  for (const Step& s : steps) {
    engine::GameObject* go = s.container.get();
    if (!go) continue;
    go->transform.localScale = {0, 0, 1};
    auto* group = go->GetComponent<engine::ui::CanvasGroup>();
    if (!group) group = go->AddComponent<engine::ui::CanvasGroup>();
    group->alpha = 0;
    // The delayed calls run after this function has returned and its table is gone, so each takes
    // its own copy of the handle.
    auto handle = s.container;
    engine::DelayedCall(gameObject(), s.scaleFrom, [handle] {
      if (engine::GameObject* g = handle.get()) engine::TweenScale(g, 1.0f, 0.2f);
    });
    engine::DelayedCall(gameObject(), s.fadeFrom, [handle] {
      if (engine::GameObject* g = handle.get())
        if (auto* cg = g->GetComponent<engine::ui::CanvasGroup>()) engine::ui::TweenFade(cg, 1, 0.3f);
    });
  }
}

void ShopPopup::Init() {
  if (!userManager || !userManager->storeInfo) return;
  const CurrencyStoreInfo& store = *userManager->storeInfo;
  // Gold goods all become advert rows; of the diamond goods only those with use type 1 do, and the
  // others get no row.
  for (const auto& [id, item] : store.goldDic) ItemInit(E_GoodsUIType::cen, E_GoodsUseType::ads, item);
  for (const auto& [id, item] : store.diamondDic)
    if (item.goodsUseType == 1) ItemInit(E_GoodsUIType::cen, E_GoodsUseType::ads, item);
  // The same use type splits the physical goods: 1 goes to the centre as an advert row, anything
  // else to top2 for diamonds.
  for (const auto& [id, item] : store.physicalDic) {
    if (item.goodsUseType == 1)
      ItemInit(E_GoodsUIType::cen, E_GoodsUseType::ads, item);
    else
      ItemInit(E_GoodsUIType::top2, E_GoodsUseType::diamond, item);
  }
}

void ShopPopup::ItemInit(E_GoodsUIType uiType, E_GoodsUseType useType, const CurrencyStoreltemData& data) {
  engine::Resources& res = engine::Engine::current().resources();
  // The row's own record: each purchase sends its count and then takes the server's.
  auto item = std::make_shared<CurrencyStoreltemData>(data);
  if (uiType == E_GoodsUIType::top2) {
    engine::GameObject* row = res.Instantiate("Prefab/ShopItemTop2", top2.get());
    auto* lives = row ? row->GetComponent<ShopItemTop2>() : nullptr;
    if (!lives) return;
    row->name = "ShopItemTop2_" + item->goodsId.value_or("");  // one name per good, for finding a row
    auto handle = engine::MakeHandle(lives);
    // The row listens for itself, because advert rewards and diamond purchases both raise this
    // event and either may fill the lives.
    EventCenter::GetInstance().AddEventListener("CheckIsMaxLive",
                                                EventAction::Named(lives, "ShopItemTop2.CheckIsMaxLive", [handle] {
                                                  if (ShopItemTop2* r = handle.get()) r->CheckIsMaxLive();
                                                }));
    lives->Init(*item, GetFuncInit(useType, item, {}, {}));
    return;
  }
  engine::GameObject* row = res.Instantiate("Prefab/ShopItemCenter", cen.get());
  auto* offer = row ? row->GetComponent<ShopItemCenter>() : nullptr;
  if (!offer) return;
  row->name = "ShopItemCenter_" + item->goodsId.value_or("");
  auto handle = engine::MakeHandle(offer);
  auto store = userManager;
  auto ac = [handle, item, store](int vdoNum) {
    EventCenter::GetInstance().EventTrigger("CheckIsMaxLive");
    // Set before CheckIsMax, which compares the record's count with the limit and uses vdoNum only
    // for the text. With a limit of "5" and a reply of 5, a record still at 4 would show 5/5 but
    // leave the button active.
    item->currentVodNum = vdoNum;
    if (store && store->storeInfo && item->goodsId) KeepCount(*store->storeInfo, *item->goodsId, vdoNum);
    if (ShopItemCenter* r = handle.get()) r->CheckIsMax(*item, vdoNum);
  };
  offer->Init(*item, GetFuncInit(useType, item, ac, {}));
}

std::function<void()> ShopPopup::GetFuncInit(E_GoodsUseType useType, std::shared_ptr<CurrencyStoreltemData> item,
                                             std::function<void(int)> ac, std::function<void()> adSucessCall) {
  (void)adSucessCall;  // no row passes one
  // The closures share the row's record, so the next purchase sends the count left by the last
  // one. The handle makes a press without effect once the shop is gone.
  auto self = engine::MakeHandle(this);
  if (useType == E_GoodsUseType::ads)
    return [self, item, ac] {
      if (ShopPopup* p = self.get()) p->GetByAds(item, ac);
    };
  return [self, item] {
    if (ShopPopup* p = self.get()) p->GetByDiamond(item);
  };
}

void ShopPopup::GetByAds(std::shared_ptr<CurrencyStoreltemData> item, std::function<void(int)> ac) {
  auto self = engine::MakeHandle(this);
  KoraAdsManager::ShowRewardAd(
      [self, item, ac] {
        // The purchase does not depend on the shop: a good whose advert was shown is still
        // requested after the popup has closed.
        GameRoot* root = GameRoot::Instance;
        if (!root) return;
        root->GetBuyGoods(
            *item,
            [self, item, ac](int vdoNum) {
              // Runs before the shop is checked, so the count is kept and the red dot told even
              // without the popup.
              if (ac) ac(vdoNum);
              EventCenter::GetInstance().EventTrigger("CheckShopRedDot");
              ShopPopup* shop = self.get();
              if (!shop) return;
              // Every second advert of an offer is followed by an interstitial.
              shop->OpenReward(item->goodsNum, item->goodsType, [vdoNum] {
                // The count is the one in the reply: 2 and 4 bring an interstitial, 3 does not.
                if (vdoNum % 2 == 0) KoraAdsManager::ShowInterstitialAd();
              });
            },
            [] {}, [] {});
      },
      [](KoraAdError) {
        if (GameRoot* root = GameRoot::Instance) root->ShowSmallTip(10003);
      });
}

void ShopPopup::GetByDiamond(std::shared_ptr<CurrencyStoreltemData> item) {
  GameRoot* root = GameRoot::Instance;
  if (!root) return;
  // The balance is not compared with the price here: the server decides, and its refusal
  // is shown as its message.
  auto self = engine::MakeHandle(this);
  root->GetBuyGoods(
      *item,
      [self, item](int) {
        // Raised before the shop is checked, like the events of an advert reward. The new count is
        // ignored, as a diamond row shows none.
        EventCenter::GetInstance().EventTrigger("CheckIsMaxLive");
        if (ShopPopup* shop = self.get()) shop->OpenReward(item->goodsNum, item->goodsType, {});
      },
      [] {}, [] {});
}

void ShopPopup::OpenReward(int num, int type, std::function<void()> ac) {
  SceneBase* scene = parentScene.get();
  // The purchase has already succeeded by now, so without a scene only its announcement is
  // dropped.
  if (!scene) return;
  scene->OpenPopup<CongratulationsPopup>("Popups/CongratulationsPopup",
                                         [num, type, ac](CongratulationsPopup* popup) { popup->Init(num, type, ac); });
}

void ShopPopup::OnClose() {
  // Sent while the popup still exists, before Close takes it down.
  EventCenter::GetInstance().EventTrigger("HideGameSceneUpBar");
  Close();
}

}  // namespace pq
