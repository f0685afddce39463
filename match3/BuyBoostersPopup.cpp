/*
 * Sells one booster through a chain of callbacks. SetBooster fills the popup from the pressed
 * button and connects the buy button to Purchase, which opens the loading popup and does the rest
 * inside its callback. From there control goes to the shop when the diamonds fall short, or to the
 * purchase request and then to the closing steps. The callbacks hold handles and look their
 * objects up again, because a popup or button can disappear while they wait.
 */
#include "match3/BuyBoostersPopup.h"

#include "core/UserManager.h"
#include "engine/GameObject.h"
#include "engine/Tween.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "match3/Match3Services.h"
#include "ui/LoadingPopup.h"
#include "ui/SceneBase.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

void SetText(const engine::Handle<engine::ui::Text>& label, const std::string& text) {
  if (auto* t = label.get()) t->text = text;
}

}  // namespace

void BuyBoostersPopup::Start() {
  Popup::Start();
  // Without a user manager both labels keep the text they already have.
  if (auto user = Match3Services::Current().userManager()) {
    SetText(diamondNum, std::to_string(user->diamondNum));
    SetText(boosterCostText, std::to_string(user->propPrice));
  }
}

void BuyBoostersPopup::SetBooster(BuyBoosterButton* button) {
  if (!button) return;
  buyButton = engine::MakeHandle(button);
  if (auto* b = buyBtn.get()) {
    // Earlier listeners go first, so calling SetBooster again does not make one press buy several
    // times.
    b->onClick().RemoveAllListeners();
    auto self = engine::MakeHandle(this);
    b->onClick().AddListener([self] {
      if (BuyBoostersPopup* p = self.get()) p->Purchase();
    });
  }
  std::shared_ptr<engine::Sprite> sprite;
  int32_t name = 0, description = 0;
  switch (button->boosterType) {
    case BoosterType::HorizontalBomb:
      sprite = horizontalBombSprite, name = 1081, description = 1082;
      break;
    case BoosterType::VerticalBomb:
      sprite = verticalBombSprite, name = 1083, description = 1084;
      break;
    case BoosterType::Dynamite:
      sprite = dynamiteSprite, name = 1085, description = 1086;
      break;
    case BoosterType::ColorBomb:
      sprite = colorBombSprite, name = 1087, description = 1088;
      break;
  }
  if (auto* image = boosterImage.get()) image->sprite = sprite;
  uikit::Localize(boosterNameText.get(), name);
  uikit::Localize(boosterDescriptionText.get(), description);
}

void BuyBoostersPopup::Purchase() {
  SceneBase* scene = parentScene.get();
  if (!scene) return;
  auto self = engine::MakeHandle(this);
  auto sceneHandle = parentScene;
  scene->OpenPopup<LoadingPopup>("Popups/LoadingPopup", [self, sceneHandle](LoadingPopup* loading) {
    auto loadingHandle = engine::MakeHandle(loading);
    // Closing through the handle does nothing once the loading popup is gone, so the paths below
    // can all call it.
    auto close = [loadingHandle] {
      if (LoadingPopup* l = loadingHandle.get()) l->Close();
    };
    Match3Services& services = Match3Services::Current();
    auto user = services.userManager();
    BuyBoostersPopup* popup = self.get();
    // The button is read from the popup at this point, so a popup that closed in the meantime ends
    // the purchase before any request is made.
    BuyBoosterButton* button = popup ? popup->buyButton.get() : nullptr;
    if (!user || !button) {
      close();
      return;
    }
    // A balance equal to the price is enough: at a price of 10, 10 diamonds buy and 9 open the
    // shop.
    if (user->diamondNum < user->propPrice) {
      close();
      if (SceneBase* s = sceneHandle.get())
        s->OpenPopup<Popup>("Popups/ShopPopup", [](Popup* shop) {
          shop->gameObject()->SetAsLastSibling();
          Match3Services::Current().ShowSmallTip(1093);
          EventCenter::GetInstance().EventTrigger("ShowGameSceneUpBar");
        });
      return;
    }
    // Copied by value because the callbacks below need the id even if the button no longer exists.
    const int32_t propId = button->propID;
    // After the purchase: the tip, the diamonds counting down to the new balance, the count.
    auto finish = [self, close, propId] {
      // The loading popup closes and the tip shows even when this popup is gone; only the label
      // and the count depend on it.
      close();
      Match3Services& current = Match3Services::Current();
      current.ShowSmallTip(10004);
      BuyBoostersPopup* p = self.get();
      auto player = current.userManager();
      if (!p || !player) return;
      auto label = p->diamondNum;
      // The stored balance is taken as already reduced, so adding the price gives the starting
      // value: with 90 left and a price of 10 the label runs from 100 down to 90.
      engine::TweenFloat(p->gameObject(), static_cast<float>(player->diamondNum + player->propPrice),
                         static_cast<float>(player->diamondNum), 0.5f, [label](float v) {
                           if (auto* t = label.get()) t->text = std::to_string(static_cast<int32_t>(v));
                         });
      if (BuyBoosterButton* b = p->buyButton.get()) b->UpdateAmount(player->allProp.SelPropNum(propId));
    };
    services.GetBuyProp(
        propId, kBuyWithDiamonds,
        [finish, close](int32_t) {
          Match3Services& current = Match3Services::Current();
          auto player = current.userManager();
          // A prop bought for the first time is not in the list yet: reload the list first.
          if (player && player->allProp.props.size() < 4)
            current.GetPropsNum(finish, close);
          else
            finish();
        },
        close);
  });
}

}  // namespace pq
