/*
 * Runs booster mode from the press of a button to the tap that places the booster or gives it up.
 * A press with stock remembers the button and fades the overlay in; Place then asks the scene's
 * director for the booster, reports the use and fades the overlay out. A press without stock goes
 * to the scene's shop popup instead. The boosterMode flag and currentBoosterButton carry the state
 * between the two taps.
 */
#include "match3/BoosterBar.h"

#include <string>

#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/TweenManager.h"
#include "engine/ui/UiTweens.h"
#include "framework/LangManager.h"
#include "match3/BoardInput.h"
#include "match3/BoardView.h"
#include "match3/GameScene.h"
#include "match3/Match3Services.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

// Without a user manager the count is 0, so a press then leads to the shop.
int32_t PropCount(int32_t id) {
  auto user = Match3Services::Current().userManager();
  return user ? user->allProp.SelPropNum(id) : 0;
}

// The name of a booster for the overlay shown while it waits to be placed.
int32_t BoosterNameText(BoosterType type) {
  switch (type) {
    case BoosterType::HorizontalBomb:
      return 1081;
    case BoosterType::VerticalBomb:
      return 1083;
    case BoosterType::Dynamite:
      return 1085;
    case BoosterType::ColorBomb:
      return 1087;
  }
  return 1081;
}

// The number gives each fade-in its own id, so a kill by id stops that fade-in alone.
std::string OverlayTweenId(int32_t n) { return "IngameBoosterBg#" + std::to_string(n); }

}  // namespace

void BoosterBar::ShowAmounts() {
  // The index is both the BoosterType value and the offset from kFirstPropId: button 2 shows prop
  // 10003. The array, the enum and the prop ids must therefore keep the same order.
  for (int k = 0; k < static_cast<int>(buttons.size()); ++k) {
    BuyBoosterButton* button = buttons[k].get();
    if (!button) continue;
    if (scene_.level.OffersBooster(static_cast<BoosterType>(k)))
      button->UpdateAmount(PropCount(kFirstPropId + k));
    else
      button->gameObject()->SetActive(false);
  }
}

void BoosterBar::OnButtonPressed(BuyBoosterButton* button) {
  if (scene_.flow.currentlyAwardingBoosters || !button) return;
  if (PropCount(button->propID) != 0) {
    currentBoosterButton = engine::MakeHandle(button);
    if (auto* t = ingameBoosterText.get()) uikit::Localize(t, BoosterNameText(button->boosterType));
    boosterMode = true;
    FadeInOverlay();
    return;
  }
  scene_.popups.ShowBuyBoosters(button);
}

void BoosterBar::Place(const BoardTap& tap) {
  if (!tap.tile) {
    boosterMode = false;  // a tap beside the board: the booster is not used
    FadeOutOverlay();
    return;
  }
  // A tile that cannot take the booster leaves booster mode on, so the player can tap another one.
  if (tap.cell < 0 || tap.iced || BoardView::IsBoosterBlock(tap.entity)) return;
  BuyBoosterButton* button = currentBoosterButton.get();
  if (!button) return;
  scene_.director.CreateBooster(button->boosterType, tap.cell);
  // The count arrives in a callback, so the button is held by handle and looked up again when the
  // callback runs.
  auto buttonHandle = currentBoosterButton;
  Match3Services::Current().GetUseProp(button->propID, [buttonHandle](int32_t remaining) {
    if (BuyBoosterButton* b = buttonHandle.get()) b->UpdateAmount(remaining);
  });
  boosterMode = false;
  FadeOutOverlay();
}

void BoosterBar::FadeInOverlay() {
  engine::ui::Image* panel = ingameBoosterPanel.get();
  if (!panel) return;
  std::string id = OverlayTweenId(++overlayTweenId_);
  panel->SetAlpha(0);
  if (auto* text = ingameBoosterText.get()) {
    text->SetAlpha(0);
    engine::ui::TweenFade(text, 1, 0.4f).SetId(id);
  }
  auto handle = ingameBoosterPanel;
  engine::ui::TweenFade(panel, 1, 0.4f).SetId(id).OnComplete([handle] {
    if (auto* p = handle.get()) p->raycastTarget = true;  // the overlay now takes interface taps
  });
}

void BoosterBar::FadeOutOverlay() {
  engine::ui::Image* panel = ingameBoosterPanel.get();
  if (!panel) return;
  // A fade-in still running would drive the same alpha values as the fade-out, so it is stopped
  // first.
  engine::Engine::current().tweens().KillById(OverlayTweenId(overlayTweenId_));
  panel->SetAlpha(1);
  if (auto* text = ingameBoosterText.get()) {
    text->SetAlpha(1);
    engine::ui::TweenFade(text, 0, 0.2f);
  }
  auto handle = ingameBoosterPanel;
  engine::ui::TweenFade(panel, 0, 0.2f).OnComplete([handle] {
    if (auto* p = handle.get()) p->raycastTarget = false;
  });
}

}  // namespace pq
