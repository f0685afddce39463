#include "ui/UpBar.h"

#include <cmath>
#include <cstdio>

#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "framework/LogMgr.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

constexpr int32_t kFullText = 1152;  // "Full": no life to wait for

}  // namespace

void UpBar::OnEnable() {
  EventCenter::GetInstance().AddEventListener(UserManager::kStateChanged,
                                              EventAction::Of(this, &UpBar::OnUserStateChanged));
  // "Full" is the one text of the bar that has a language.
  EventCenter::GetInstance().AddEventListener(LangManager::kLangChanged, EventAction::Of(this, &UpBar::UpdateLife));
}

void UpBar::Start() {
  if (GameRoot* root = GameRoot::Instance) userManager = root->userManager;
  UpdateUpBar();
}

void UpBar::OnUserStateChanged() {
  // Before Start there is nothing shown yet, and Start shows the state as it is then.
  if (!userManager) return;
  // Most replies leave the balances as they were; counting them up from 0 again would make
  // the bar flicker on every one.
  if (Shown{userManager->life, userManager->goldNum, userManager->diamondNum} == shown_) return UpdateLife();
  UpdateUpBar();
}

void UpBar::RequestLife(std::function<void(int)> done) {
  // One request a frame: the reply's own callback and its announcement would each ask again
  // when the server's countdown is already over.
  std::uint64_t frame = engine::Engine::current().time().frameCount + 1;
  if (frame == lifeAskedInFrame_) return;
  lifeAskedInFrame_ = frame;
  if (refreshLife)
    refreshLife(std::move(done));
  else if (GameRoot* root = GameRoot::Instance)
    root->UpdateLife(std::move(done));
}

void UpBar::OnDisable() {
  isUpdateLife = false;
  EventCenter::GetInstance().RemoveEventListener(UserManager::kStateChanged,
                                                 ListenerId::Of(this, &UpBar::OnUserStateChanged));
  EventCenter::GetInstance().RemoveEventListener(LangManager::kLangChanged, ListenerId::Of(this, &UpBar::UpdateLife));
}

void UpBar::CountUp(engine::ui::Text* label, int to) {
  if (!label) return;
  auto text = engine::MakeHandle(label);
  counters_.push_back(engine::TweenFloat(gameObject(), 0.0f, static_cast<float>(to), 0.5f, [text](float v) {
    if (engine::ui::Text* t = text.get()) t->text = std::to_string(static_cast<int>(std::floor(v)));
  }));
}

void UpBar::UpdateUpBar() {
  if (!userManager) {
    engine::Log::Warning("UpBar: no player state to show");
    return;
  }
  const UserManager& um = *userManager;
  shown_ = {um.life, um.goldNum, um.diamondNum};
  if (liveNum) liveNum->text = std::to_string(um.life);
  if (goldNum) goldNum->text = std::to_string(um.goldNum);
  if (diamondNum) diamondNum->text = std::to_string(um.diamondNum);

  // A refresh restarts the count; the counters of an earlier refresh would fight it.
  for (auto& tween : counters_)
    if (tween) tween->Kill();
  counters_.clear();
  CountUp(liveNum, um.life);
  CountUp(goldNum, um.goldNum);
  CountUp(diamondNum, um.diamondNum);

  LogMgr::GetInstance().Log("状态栏当前体力: " + std::to_string(um.life));
  UpdateLife();
}

void UpBar::UpdateLife() {
  if (!userManager) return;
  auto* group = liveBtn ? liveBtn->GetComponent<engine::ui::CanvasGroup>() : nullptr;
  if (userManager->life >= userManager->maxLife) {
    if (liveTime) liveTime->text = LangManager::GetInstance().UpdateLang(kFullText);
    if (liveBtn) {
      if (group) group->alpha = 0.6f;
      liveBtn->interactable = false;
    }
    return;
  }
  if (liveBtn) {
    liveBtn->interactable = true;
    if (group) group->alpha = 1;
  }
  if (!isUpdateLife) StartRoutine(ReadyUpdateLife());
}

engine::Routine UpBar::ReadyUpdateLife() {
  bool first = true;
  while (true) {
    // The player state may have been replaced or dropped meanwhile.
    std::shared_ptr<UserManager> um = userManager;
    if (!um) {
      isUpdateLife = false;
      co_return;
    }
    std::int32_t count = first ? um->nextRecoveryCountDown : nextRecoveryCountDown - 1000;
    first = false;
    nextRecoveryCountDown = count;

    if (count <= 0) {
      isUpdateLife = false;
      if (count == 0 || count == -1) {
        auto self = engine::MakeHandle(this);
        RequestLife([self](int) {
          UpBar* bar = self.get();
          if (!bar || !bar->userManager) return;
          if (bar->liveNum) bar->liveNum->text = std::to_string(bar->userManager->life);
          bar->UpdateLife();
        });
      }
      co_return;
    }
    if (um->life >= um->maxLife) {
      isUpdateLife = false;
      co_return;
    }

    isUpdateLife = true;
    secCountDown = count / 1000;
    minutes = count / 60000;
    seconds = secCountDown % 60;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
    showTime = buf;
    // The last second shows "00:00"; the next step then reaches exactly 0 and asks the server.
    if (showTime == "00:00") nextRecoveryCountDown = 1000;
    if (liveTime) liveTime->text = showTime;
    co_await engine::WaitForSeconds{1};
  }
}

void UpBar::OnSkipShop() {
  if (engine::GameObject::Find("ShopPopup(Clone)")) return;
  engine::GameObject* host = engine::GameObject::Find("LevelScene");
  LevelScene* scene = host ? host->GetComponent<LevelScene>() : nullptr;
  if (!scene) return;
  scene->OpenPopup<Popup>("Popups/ShopPopup");
}

}  // namespace pq

namespace pq {

engine::GameObject* BuildUpBar(engine::GameObject* parent) {
  using engine::Vec2;
  engine::GameObject* root = engine::ui::CreateUiObject("UpBar", parent);
  auto* rect = engine::ui::RectOf(root);
  rect->SetAnchors({0, 1}, {1, 1});
  rect->pivot = {0.5f, 1};
  rect->anchoredPosition = {0, 0};
  rect->sizeDelta = {0, 153};
  auto* background = root->AddComponent<engine::ui::Image>();
  background->sprite = engine::Engine::current().resources().LoadSprite("UI/TopBar");
  auto* bar = root->AddComponent<UpBar>();
  auto skip = [handle = engine::MakeHandle(bar)] {
    if (UpBar* b = handle.get()) b->OnSkipShop();
  };

  // Three counter slots, each with its icon over the slot's left end. Lives: the heart with
  // the count on it and the time to the next life; the slot is the lives button.
  constexpr Vec2 kSlot{280, 84};
  bar->liveBtn = uikit::AddAnimatedButton("LiveBtn", root, "UI/CounterSlot", {0, 0.5f}, {200, -6}, kSlot, skip);
  bar->liveBtn->GetComponent<engine::ui::Image>()->preserveAspect = false;
  bar->liveBtn->gameObject()->AddComponent<engine::ui::CanvasGroup>();
  engine::GameObject* lives = bar->liveBtn->gameObject();
  // With full lives the button is dimmed, but the heart and its count keep their colour: a
  // full row of lives is good news, not a disabled control.
  engine::ui::Image* heart = uikit::AddImage("LifeIcon", lives, "Icons/Life", {0, 0.5f}, {0, 0}, {108, 96});
  heart->raycastTarget = false;
  heart->gameObject()->AddComponent<engine::ui::CanvasGroup>()->ignoreParentGroups = true;
  bar->liveNum = uikit::AddText("LiveNum", heart->gameObject(), "", 40, {0.5f, 0.5f}, {0, 4}, {90, 60}, uikit::kLabel);
  bar->liveNum->bold = true;
  bar->liveTime = uikit::AddText("LiveTime", lives, "", 42, {0.5f, 0.5f}, {30, 0}, {190, 70}, uikit::kLabel);

  // Coins and diamonds, each with a "+" that opens the shop.
  struct Balance {
    const char* name;
    const char* icon;
    float x;
    engine::ui::Text** field;
  };
  const Balance balances[] = {{"Gold", "Icons/Coin", 540, &bar->goldNum},
                              {"Diamond", "Icons/Diamond", 880, &bar->diamondNum}};
  for (const Balance& b : balances) {
    engine::ui::Image* slot =
        uikit::AddImage(std::string(b.name) + "Slot", root, "UI/CounterSlot", {0, 0.5f}, {b.x, -6}, kSlot);
    slot->preserveAspect = false;
    slot->raycastTarget = false;
    engine::GameObject* g = slot->gameObject();
    uikit::AddImage("Icon", g, b.icon, {0, 0.5f}, {0, 0}, {92, 92})->raycastTarget = false;
    *b.field = uikit::AddText(std::string(b.name) + "Num", g, "", 44, {0.5f, 0.5f}, {0, 0}, {160, 70}, uikit::kLabel);
    (*b.field)->bold = true;
    AnimatedButton* add =
        uikit::AddAnimatedButton(std::string(b.name) + "Add", g, "UI/ButtonGreen", {1, 0.5f}, {-36, 0}, {64, 64}, skip);
    uikit::AddLabel(add, "+", 52);
  }
  return root;
}

}  // namespace pq
