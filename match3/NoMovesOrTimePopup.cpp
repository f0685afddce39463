#include "match3/NoMovesOrTimePopup.h"

#include <string>

#include "ads/KoraAdsManager.h"
#include "core/CheckIncreaseSteps.h"
#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/ui/RectTransform.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "match3/GameScene.h"
#include "match3/Match3Services.h"
#include "ui/LoadingPopup.h"
#include "ui/SceneBase.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

void SetText(const engine::Handle<engine::ui::Text>& label, const std::string& text) {
  if (engine::ui::Text* t = label.get()) t->text = text;
}

// The server facade reports a network failure or an unreadable reply with its retry popup
// and calls neither callback until the player retries. When that popup goes without either
// callback having run (the player closed it), the overlay goes too, so that the offer can be
// used again instead of staying blocked.
engine::Routine CloseAfterFacadePopup(engine::Handle<LoadingPopup> loading) {
  bool facadePopupSeen = false;
  while (LoadingPopup* l = loading.get()) {
    if (l->closed()) co_return;
    const bool facadePopup = engine::GameObject::Find("RetryPopup(Clone)") != nullptr;
    if (facadePopupSeen && !facadePopup) {
      l->Close();
      co_return;
    }
    facadePopupSeen = facadePopupSeen || facadePopup;
    co_await engine::NextFrame{};
  }
}

// Closes the loading overlay if it is still up; until then it watches for the facade's popup.
std::function<void()> Closer(LoadingPopup* loading) {
  auto handle = engine::MakeHandle(loading);
  loading->StartRoutine(CloseAfterFacadePopup(handle));
  return [handle] {
    if (LoadingPopup* l = handle.get()) l->Close();
  };
}

// A continuation was bought: the overlay goes, then this popup, and the level resumes.
std::function<void()> Resume(engine::Handle<NoMovesOrTimePopup> self, std::function<void()> closeLoading) {
  return [self, closeLoading] {
    closeLoading();
    NoMovesOrTimePopup* popup = self.get();
    if (!popup) return;
    engine::Handle<GameScene> scene = popup->gameScene;
    popup->Close();
    if (GameScene* s = scene.get()) s->Continue();
  };
}

}  // namespace

void NoMovesOrTimePopup::Start() {
  onOpen.Invoke();
  auto user = Match3Services::Current().userManager();
  if (user) SetText(diamond, std::to_string(user->diamondNum));
  KoraAdsManager::ShowInterstitialAd();
  if (!user || !user->checkIncreaseSteps) return;
  const CheckIncreaseSteps& steps = *user->checkIncreaseSteps;
  if (steps.currentNum == steps.maxNum) {
    // No continuation advert left: the button looks spent and takes no taps.
    if (engine::ui::Image* bg = adBtnBg.get()) bg->sprite = noSp;
    if (AnimatedButton* b = adBtn.get()) b->interactable = false;
  }
  SetText(ad, std::to_string(steps.currentNum) + "/" + std::to_string(steps.maxNum));
  SetText(diaPrice, std::to_string(steps.stepsPrice));
}

void NoMovesOrTimePopup::SetGameScene(GameScene* scene) {
  gameScene = engine::MakeHandle(scene);
  if (!scene) return;
  if (scene->level.limitType != LimitType::Moves) {
    uikit::Localize(title1Text.get(), 1094);
    uikit::Localize(title2Text.get(), 1095);
    if (engine::ui::Image* icon = cenIcon.get()) {
      icon->sprite = noTimeSp;
      if (auto* rect = engine::ui::RectOf(icon->gameObject())) rect->sizeDelta = {323, 352};
    }
  } else {
    uikit::Localize(title1Text.get(), 1091);
    uikit::Localize(title2Text.get(), 1092);
  }
}

void NoMovesOrTimePopup::OnDiamond() {
  SceneBase* scene = parentScene.get();
  Match3Services& services = Match3Services::Current();
  auto user = services.userManager();
  if (!scene || !user || !user->checkIncreaseSteps) return;
  if (user->diamondNum < user->checkIncreaseSteps->stepsPrice) {
    services.ShowSmallTip(1093);
    scene->OpenPopup<Popup>("Popups/ShopPopup", [](Popup* shop) {
      shop->gameObject()->SetAsLastSibling();
      EventCenter::GetInstance().EventTrigger("ShowGameSceneUpBar");
    });
    return;
  }
  auto self = engine::MakeHandle(this);
  scene->OpenPopup<LoadingPopup>("Popups/LoadingPopup", [self](LoadingPopup* loading) {
    auto close = Closer(loading);
    Match3Services::Current().GetIncreaseSteps(kPayWithDiamonds, Resume(self, close), close);
  });
}

void NoMovesOrTimePopup::OnAd() {
  SceneBase* scene = parentScene.get();
  if (!scene) return;
  auto self = engine::MakeHandle(this);
  scene->OpenPopup<LoadingPopup>("Popups/LoadingPopup", [self](LoadingPopup* loading) {
    auto close = Closer(loading);
    KoraAdsManager::ShowRewardAd(
        [self, close] {
          // The overlay stays up while the server records the advert.
          Match3Services::Current().GetIncreaseSteps(kPayWithAdvert, Resume(self, close), close);
        },
        [close](KoraAdError) {
          close();
          Match3Services::Current().ShowSmallTip(10003);
        });
  });
}

void NoMovesOrTimePopup::OnClose() {
  engine::Handle<GameScene> scene = gameScene;
  Close();
  if (GameScene* s = scene.get()) s->OpenLosePopup();
}

}  // namespace pq
