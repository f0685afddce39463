/*
 * Carries a spin from the advert to the moment the button is free again. OnPlay chains the
 * overlay, the advert and the server's draw; ReadyPlay turns the wheel to the drawn item, opens
 * the reward popup and starts the pause; CheckIsInCD counts the pause down and decides whether
 * another spin is allowed. Counts and items come from the shared UserManager, the pause from
 * CDTime. The callbacks hold handles and test them, since the popup may be gone when an answer
 * arrives. cdRoutine_ and spinning_ keep the pause display and the spin from handling the button
 * at once.
 */
#include "hub/LuckyPopup.h"

#include <cmath>
#include <string>

#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Sequence.h"
#include "engine/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"
#include "framework/CDTime.h"
#include "framework/EventCenter.h"
#include "hub/OverlayCall.h"
#include "ui/AnimatedButton.h"
#include "ui/SceneBase.h"
#include "ui/shared/CongratulationsPopup.h"

namespace pq {

namespace {

// The icon size of each prize type; false for a type without an icon.
bool IconSize(int type, engine::Vec2& size) {
  // The size is written only when the result is true. Type 3, for one, falls to the default, so a
  // caller must not use the size then.
  switch (type) {
    case 1:
      size = {84, 91};
      return true;
    case 2:
      size = {97, 77};
      return true;
    case 4:
      size = {85, 67};
      return true;
    default:
      return false;
  }
}

engine::ui::CanvasGroup* GroupOf(const engine::Handle<engine::GameObject>& go) {
  engine::GameObject* g = go.get();
  return g ? g->GetComponent<engine::ui::CanvasGroup>() : nullptr;
}

}  // namespace

void LuckyPopup::Awake() {
  if (GameRoot::Instance) userManager = GameRoot::Instance->userManager;
  Init();
  Anima();
}

// Fills slot i from item i. Slots beyond the item list are hidden, and items beyond the slots are
// ignored; without a user manager the list is empty and every slot goes dark. The routine started
// last settles the state of the spin button.
void LuckyPopup::Init() {
  ShowCount();
  const LuckyPopupData* wheel = userManager ? userManager->luckyPopupData.get() : nullptr;
  const std::vector<LuckyItem> none;
  const std::vector<LuckyItem>& items = userManager ? userManager->luckyItems : none;
  for (size_t i = 0; i < itemList.size(); ++i) {
    const bool filled = i < items.size();
    if (engine::GameObject* slot = itemList[i].get()) slot->SetActive(filled);
    if (!filled) continue;
    const LuckyItem& item = items[i];
    if (i < numList.size())
      if (engine::ui::Text* num = numList[i].get()) num->text = "+" + std::to_string(item.number);
    if (i >= iconList.size()) continue;
    engine::ui::Image* icon = iconList[i].get();
    if (!icon) continue;
    // A type without an icon size shows its amount alone.
    engine::Vec2 size;
    std::shared_ptr<engine::Sprite> sprite;
    // The user manager can't be null here: a filled slot means its item list had an entry.
    if (const auto* found = userManager->luckyIcon.icons.Find(item.id)) sprite = *found;
    const bool shown = IconSize(item.type, size) && sprite;
    icon->gameObject()->SetActive(shown);
    if (!shown) continue;
    icon->sprite = sprite;
    if (auto* rect = engine::ui::RectOf(icon->gameObject())) rect->sizeDelta = size;
  }
  if (wheel) CheckIsMax();
  cdRoutine_ = StartRoutine(CheckIsInCD());
}

void LuckyPopup::Anima() {
  for (const auto& button : {getBtn, closeBtn}) {
    if (auto* group = GroupOf(button)) group->alpha = 0;
    if (engine::GameObject* b = button.get()) b->SetActive(false);
  }
  auto sequence = engine::MakeSequence(gameObject());
  // Slots grow one after another: slot 0 starts at 0.1 s, slot 7 at 1.15 s and ends at 1.35 s. The
  // buttons fade in from 1.0 s to 1.45 s, overlapping the last slots.
  for (size_t i = 0; i < itemList.size(); ++i)
    if (engine::GameObject* slot = itemList[i].get())
      sequence->Insert(0.1f + 0.15f * static_cast<float>(i), engine::TweenScale(slot, 1.0f, 0.2f));
  for (const auto& button : {getBtn, closeBtn}) {
    if (engine::GameObject* b = button.get()) b->SetActive(true);
    if (auto* group = GroupOf(button)) sequence->Insert(1.0f, engine::ui::TweenFade(group, 1, 0.45f));
  }
}

// Switches the button off at the daily limit but never on, so OnPlay can call it while a spin is
// starting. Enabling is left to the routines.
void LuckyPopup::CheckIsMax() {
  const LuckyPopupData* wheel = userManager ? userManager->luckyPopupData.get() : nullptr;
  if (wheel && wheel->currentCount >= wheel->maxCount) SetSpinButton(false);
}

// Reads CDTime anew each second instead of counting by itself, so a wheel reopened with 9 seconds
// left starts at "9s". With no pause running it goes straight to the final decision.
engine::Routine LuckyPopup::CheckIsInCD() {
  while (CDTime::GetInstance()->luckyCD > 0) {
    SetSpinButton(false);
    if (engine::ui::Text* text = ads.get()) text->text = std::to_string(CDTime::GetInstance()->luckyCD) + "s";
    co_await engine::WaitForSeconds{1};
  }
  // The pause and the spin count share one text, so the count has to be written back. Missing
  // wheel data leaves the button off.
  ShowCount();
  const LuckyPopupData* wheel = userManager ? userManager->luckyPopupData.get() : nullptr;
  SetSpinButton(wheel && wheel->currentCount < wheel->maxCount);
}

// spinning_ is set only when ReadyPlay runs; until then the overlay covers the screen. A failed
// advert closes the overlay and shows a tip, a failed draw just closes it, and neither starts a
// spin.
void LuckyPopup::OnPlay() {
  SceneBase* scene = parentScene.get();
  if (!scene || spinning_) return;
  auto self = engine::MakeHandle(this);
  OverlayCall(*scene, [self](std::function<void()> close) {
    KoraAdsManager::ShowRewardAd(
        [self, close] {
          GameRoot* root = GameRoot::Instance;
          if (!root || !self.alive()) return close();
          // The overlay stays up while the server draws the prize.
          root->GetLuckyReward(
              [self, close] {
                // The overlay closes before the popup is tested, so it goes away even if the wheel
                // has been closed meanwhile. The new count and item id are then read from the user
                // manager's wheel data.
                close();
                LuckyPopup* popup = self.get();
                if (!popup || !popup->userManager || !popup->userManager->luckyPopupData) return;
                popup->ShowCount();
                popup->StartRoutine(popup->ReadyPlay(popup->userManager->luckyPopupData->itemId));
                popup->CheckIsMax();
              },
              close);
        },
        [close](KoraAdError) {
          close();
          if (GameRoot* root = GameRoot::Instance) root->ShowSmallTip(10003);
        });
  });
}

engine::Routine LuckyPopup::ReadyPlay(int id) {
  spinning_ = true;
  SetCloseButton(0.5f, false);
  // The target lands 0 to 44 degrees past 45 × id, one turn back from the wheel's rest.
  const int r = engine::Engine::current().random().Range(45 * id - 3960, 45 * id - 3915);
  // Adding 3600 removes ten whole turns and keeps the resting place. For id 2 the range is -3870
  // to -3826, so the target is -270 to -226, the same as 90 to 134 degrees: inside slot 2, short
  // of its edge at 135. The items must therefore be listed so that an item's position matches its
  // id.
  const float target = static_cast<float>(r + 3600);
  if (engine::GameObject* panel = luckyPanel.get())
    engine::TweenRotate(panel, {0, 0, target}, kSpinSeconds, engine::RotateMode::FastBeyond360);
  SetSpinButton(false);
  // The pause routine of an earlier spin must not re-enable the button during this one.
  StopRoutine(cdRoutine_);
  co_await engine::WaitForSeconds{kSpinSeconds};
  SetSpinButton(true);
  spinning_ = false;
  SceneBase* scene = parentScene.get();
  if (!scene) co_return;
  auto self = engine::MakeHandle(this);
  scene->OpenPopup<CongratulationsPopup>("Popups/CongratulationsPopup", [self, id](CongratulationsPopup* reward) {
    LuckyPopup* popup = self.get();
    if (!popup || !popup->userManager || !popup->userManager->luckyPopupData) return;
    std::shared_ptr<LuckyPopupData> wheel = popup->userManager->luckyPopupData;
    // The id picks the prize type, while the amount comes from the server's rewardNum, not from
    // the number printed on the slot. With no matching item the reward popup isn't filled, but the
    // pause still begins.
    for (const LuckyItem& item : popup->userManager->luckyItems) {
      if (item.id != id) continue;
      reward->Init(wheel->rewardNum, item.type, [wheel] {
        // Every second spin of the day ends with an interstitial.
        if (wheel->currentCount % 2 == 0) KoraAdsManager::ShowInterstitialAd();
      });
      break;
    }
    // The pause must be set before CheckIsInCD starts, or that routine would find no time left and
    // free the button at once.
    CDTime::GetInstance()->CheckLuckyCD(kPauseSeconds);
    EventCenter::GetInstance().EventTrigger("CheckLuckyRedDot");
    EventCenter::GetInstance().EventTrigger("CheckTaskRedDot");
    popup->cdRoutine_ = popup->StartRoutine(popup->CheckIsInCD());
    popup->SetCloseButton(1, true);
  });
}

// Picture and interactable state change together, so a grey button can't be pressed and a green
// one can.
void LuckyPopup::SetSpinButton(bool ready) {
  if (spList.size() >= 2)
    if (engine::ui::Image* bg = btnBG.get()) bg->sprite = spList[ready ? 0 : 1];
  if (engine::GameObject* b = getBtn.get())
    if (auto* button = b->GetComponent<AnimatedButton>()) button->interactable = ready;
}

void LuckyPopup::ShowCount() {
  const LuckyPopupData* wheel = userManager ? userManager->luckyPopupData.get() : nullptr;
  if (engine::ui::Text* text = ads.get())
    text->text = wheel ? std::to_string(wheel->currentCount) + "/" + std::to_string(wheel->maxCount) : "";
}

void LuckyPopup::SetCloseButton(float alpha, bool interactable) {
  if (auto* group = GroupOf(closeBtn)) {
    group->alpha = alpha;
    group->interactable = interactable;
  }
}

float LuckyPopup::WheelAngle() const {
  const engine::GameObject* panel = luckyPanel.get();
  return panel ? panel->transform.localEulerAngles.z : 0;
}

int LuckyPopup::PointerSlot() const {
  // Where each slot's middle shows once the wheel has turned, read from the layout itself.
  constexpr float kDegToRad = 3.14159265f / 180;
  const float turn = WheelAngle() * kDegToRad;
  int best = -1;
  float bestY = -1e9f;
  for (size_t i = 0; i < itemList.size(); ++i) {
    const engine::GameObject* slot = itemList[i].get();
    if (!slot) continue;
    const auto* rect = slot->GetComponent<engine::ui::RectTransform>();
    if (!rect) continue;
    const engine::Vec2 p = rect->anchoredPosition;
    const float length = std::sqrt(p.x * p.x + p.y * p.y);
    // A slot at the hub has no direction, and dividing by its length would fail.
    if (length <= 0) continue;
    // The pointer is straight above the hub: the highest middle is under it.
    const float y = (p.x * std::sin(turn) + p.y * std::cos(turn)) / length;
    if (y > bestY) {
      bestY = y;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void LuckyPopup::Describe(nlohmann::json& out) const {
  out["wheelAngle"] = WheelAngle();
  out["pointerSlot"] = PointerSlot();
  out["spinning"] = spinning_;
}

}  // namespace pq
