/*
 * Runs the chest: it asks the server for the remaining cooldown, counts it down locally each
 * second, and enables the open button at zero. Opening plays a rewarded advert, then asks the
 * server for the reward, then shows the prize. Both server replies and every tick pass through
 * SetCDTime, which keeps the fields, the button and the player's canChest in step. Replies also go
 * to the shared CDTime, which takes milliseconds, while this popup counts in seconds.
 */
#include "hub/ChestPopup.h"

#include <algorithm>

#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/ReplyReader.h"
#include "core/UserManager.h"
#include "engine/Ease.h"
#include "engine/GameObject.h"
#include "engine/Sequence.h"
#include "engine/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/CDTime.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "hub/OverlayCall.h"
#include "ui/AnimatedButton.h"
#include "ui/SceneBase.h"
#include "ui/shared/CongratulationsPopup.h"

namespace pq {

namespace {

std::string Lang(int id) { return LangManager::GetInstance().UpdateLang(id); }

// Null when there is no game root or player state; callers test for it.
UserManager* User() { return GameRoot::Instance ? GameRoot::Instance->userManager.get() : nullptr; }

}  // namespace

void ChestPopup::Start() {
  Init();
  UpdateLang();
  Anima();
}

void ChestPopup::Init() {
  SceneBase* scene = parentScene.get();
  if (!scene) return;
  auto self = engine::MakeHandle(this);
  OverlayCall(*scene, [self](std::function<void()> close) {
    GameRoot* root = GameRoot::Instance;
    // The popup may have closed before this runs; the overlay still has to be taken down.
    if (!root || !self.alive()) return close();
    root->GetBoxCoolingTime(
        [self, close](const std::string& remain) {
          close();
          ChestPopup* popup = self.get();
          if (!popup) return;
          const std::int32_t ms = ParseMilliseconds(remain);
          CDTime::GetInstance()->CheckChestCD(ms);
          // Whole seconds only: 5400 ms becomes 5, and anything under 1000 ms becomes 0, which
          // counts as ready.
          popup->SetCDTime(ms / 1000);
          // Started once: a Retry of this fetch restarts the clocks, not a second countdown.
          if (popup->countdown_ == 0) popup->countdown_ = popup->StartRoutine(popup->CDTimeCountDown());
        },
        close);
  });
}

void ChestPopup::UpdateLang() {
  if (engine::ui::Text* t = title.get()) t->text = Lang(1031);
  if (engine::ui::Text* t = openText.get()) t->text = Lang(1032);
}

// The background swells to 1.2 and settles by 0.5 s, the chest overlaps it from 0.2 to 0.6 s, and
// both buttons grow from 0.5 to 0.8 s.
void ChestPopup::Anima() {
  for (const auto& part : {chest, bg, openBtn, closeBtn})
    if (engine::GameObject* g = part.get()) g->transform.localScale = {0, 0, 1};
  auto sequence = engine::MakeSequence(gameObject());
  struct Step {
    float at;
    engine::Handle<engine::GameObject> target;
    float scale;
    float duration;
  };
  const Step steps[] = {{0, bg, 1.2f, 0.3f},    {0.3f, bg, 1, 0.2f},      {0.2f, chest, 1.1f, 0.2f},
                        {0.4f, chest, 1, 0.2f}, {0.5f, openBtn, 1, 0.3f}, {0.5f, closeBtn, 1, 0.3f}};
  for (const Step& s : steps)
    if (engine::GameObject* g = s.target.get()) sequence->Insert(s.at, engine::TweenScale(g, s.scale, s.duration));
}

// The single place where the cooldown changes. `time` is in seconds and must not be negative,
// because only exactly zero means ready.
void ChestPopup::SetCDTime(std::int32_t time) {
  cdTime = time;
  isReady = time == 0;
  if (UserManager* user = User()) user->canChest = isReady;
  const size_t look = isReady ? 0 : 1;  // the button's look
  if (engine::GameObject* b = openBtn.get()) {
    // A list without that look leaves the current sprite in place.
    if (auto* image = b->GetComponent<engine::ui::Image>(); image && look < btnBgList.size())
      image->sprite = btnBgList[look];
    if (auto* button = b->GetComponent<AnimatedButton>()) button->interactable = isReady;
  }
  if (engine::GameObject* g = glow.get()) g->SetActive(isReady);
  // Only readiness brings back the closed chest. During the cooldown the picture is left alone, so
  // a chest just opened stays open.
  if (isReady) ShowChest(0);
  if (isReady) {
    if (engine::ui::Text* t = openText.get()) t->text = Lang(1032);
  } else {
    PrintCdTime(time);
  }
}

void ChestPopup::ShowChest(size_t look) {
  engine::GameObject* c = chest.get();
  auto* image = c ? c->GetComponent<engine::ui::Image>() : nullptr;
  if (image && look < chestList.size()) image->sprite = chestList[look];
}

void ChestPopup::PrintCdTime(std::int32_t time) {
  if (engine::ui::Text* t = openText.get()) t->text = FormatCdTime(time);
}

// Drops the leading parts that are zero: 45 gives "45s", 754 gives "12:34" and 5025 gives
// "1:23:45".
std::string ChestPopup::FormatCdTime(std::int32_t time) {
  const std::int32_t hours = time / 3600, minutes = time % 3600 / 60, seconds = time % 60;
  if (hours == 0 && minutes == 0) return std::to_string(seconds) + "s";
  if (hours == 0) return std::to_string(minutes) + ":" + std::to_string(seconds);
  return std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(seconds);
}

// Text that does not parse counts as 0. Negative values are raised to 0, since SetCDTime would
// never see a countdown that starts below zero arrive at ready.
std::int32_t ChestPopup::ParseMilliseconds(const std::string& text) {
  return std::max<std::int32_t>(0, ReplyReader::ParseInt(text).value_or(0));
}

// Does not end at zero but idles while the chest is ready, so the same routine picks up the next
// cooldown that OnOpen sets.
engine::Routine ChestPopup::CDTimeCountDown() {
  while (true) {
    co_await engine::WaitForSeconds{1};
    if (!isReady) SetCDTime(cdTime - 1);
  }
}

void ChestPopup::OnOpen() {
  SceneBase* scene = parentScene.get();
  if (!scene) return;
  auto self = engine::MakeHandle(this);
  OverlayCall(*scene, [self](std::function<void()> close) {
    KoraAdsManager::ShowRewardAd(
        [self, close] {
          GameRoot* root = GameRoot::Instance;
          // If the popup has gone by the time the advert is over, the server is not asked and the
          // chest remains unopened.
          if (!root || !self.alive()) return close();
          // The overlay stays up while the server opens the chest.
          root->GetBoxReward(
              [self, close](const std::string& remain) {
                close();
                const std::int32_t ms = ParseMilliseconds(remain);
                // The shared clock and the red dot are updated before the popup is checked: the
                // chest has been opened on the server even if the popup has closed meanwhile.
                CDTime::GetInstance()->CheckChestCD(ms);
                EventCenter::GetInstance().EventTrigger("CheckChestRedDot");
                ChestPopup* popup = self.get();
                if (!popup) return;
                popup->SetCDTime(ms / 1000);
                // Has to follow SetCDTime, which would put the closed chest back if the reply left
                // no cooldown.
                popup->ShowChest(1);
                if (engine::GameObject* c = popup->chest.get()) {
                  // The lid springs open.
                  c->transform.localScale = {1.2f, 1.2f, 1};
                  engine::TweenScale(c, 1.0f, 0.3f).SetEase(engine::Ease::OutBack);
                }
                popup->ShowReward();
              },
              [close](const std::string&) { close(); });
        },
        [close](KoraAdError) {
          close();
          if (GameRoot* root = GameRoot::Instance) root->ShowSmallTip(10003);
        });
  });
}

void ChestPopup::ShowReward() {
  SceneBase* scene = parentScene.get();
  if (!scene) return;
  scene->OpenPopup<CongratulationsPopup>("Popups/CongratulationsPopup", [](CongratulationsPopup* reward) {
    UserManager* user = User();
    if (!user) return;
    // chestReward and boxOpenNum are stored once the opening's callback has returned, before
    // this popup is open.
    reward->Init(user->chestReward, 1, [] {
      // Every second opening ends with an interstitial.
      UserManager* u = User();
      // The player is looked up again because this runs later than the code around it. A count of
      // 4 shows the advert, 5 does not.
      if (u && u->boxOpenNum % 2 == 0) KoraAdsManager::ShowInterstitialAd();
    });
  });
}

void ChestPopup::Describe(nlohmann::json& out) const {
  out["isReady"] = isReady;
  out["cdTime"] = cdTime;
}

}  // namespace pq
