/*
 * Opens the popups of a level by template path and hands them their data in the callback given to
 * OpenPopup. Two stacks are in play, the scene's own and that of the host picked by Host(), so
 * AnyOpen and ToggleSettings look at both. A popup may open after the call that asked for it has
 * returned; the callbacks therefore hold handles to the scene or the button, test them before use
 * and take plain values by copy. At the end of a won level OpenLoading runs first, and ShowWin
 * closes its overlay once the win popup is there.
 */
#include "match3/LevelPopups.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Tween.h"
#include "engine/ui/Text.h"
#include "match3/BuyBoosterButton.h"
#include "match3/BuyBoostersPopup.h"
#include "match3/GameScene.h"
#include "match3/LevelGoalsPopup.h"
#include "match3/LosePopup.h"
#include "match3/NoMovesOrTimePopup.h"
#include "match3/WinPopup.h"
#include "scenes/GameSounds.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"

namespace pq {

namespace {

constexpr const char* kGoalsPopup = "Popups/LevelGoalsPopup";
constexpr const char* kRegenPopup = "Popups/RegenLevelPopup";
constexpr const char* kBuyBoostersPopup = "Popups/BuyBoostersPopup";
constexpr const char* kBoosterAwardPopup = "Popups/BoosterAwardPopup";
constexpr const char* kInGameSettingsPopup = "Popups/InGameSettingsPopup";
constexpr const char* kLoadingPopup = "Popups/LoadingPopup";
constexpr const char* kWinPopup = "Popups/WinPopup";
constexpr const char* kNoMovesOrTimePopup = "Popups/NoMovesOrTimePopup";
constexpr const char* kLosePopup = "Popups/LosePopup";

// Tests the handles rather than the size of the stack, since a popup that is gone may still be
// listed. An empty stack gives false.
bool AnyLive(const std::vector<engine::Handle<engine::GameObject>>& stack) {
  return std::any_of(stack.begin(), stack.end(), [](const auto& h) { return h.alive(); });
}

bool HasTemplate(const char* path) { return engine::Engine::current().resources().HasTemplate(path); }

// Counts `label` up from 0 to `amount` in half a second, showing "+" and the running value.
void CountUp(Popup* owner, engine::Handle<engine::ui::Text> label, int32_t amount) {
  if (auto* t = label.get()) t->text = "+0";
  engine::TweenFloat(owner->gameObject(), 0, static_cast<float>(amount), WinPopup::kCountUpSeconds, [label](float v) {
    // The label is looked up at each step because it can go before the tween ends. Adding 0.5
    // rounds to the nearest whole number: 6.4 shows as 6 and 6.5 as 7.
    if (auto* t = label.get()) t->text = "+" + std::to_string(static_cast<int32_t>(v + 0.5f));
  });
}

}  // namespace

SceneBase* LevelPopups::Host() const {
  LevelScene* host = LevelScene::Ins.get();
  // A host in another engine scene does not count, as its popups would open there. The fallback to
  // the scene itself means that the result is not null.
  if (host && host->gameObject()->scene() == scene_.gameObject()->scene()) return host;
  return &scene_;
}

bool LevelPopups::AnyOpen() const {
  if (AnyLive(scene_.currentPopups)) return true;
  // The server facade opens its popups (retry, prompt, loading) on the scene's popup host.
  const LevelScene* host = LevelScene::Ins.get();
  return host && host->gameObject()->scene() == scene_.gameObject()->scene() && AnyLive(host->currentPopups);
}

// ---- on the scene's own stack -----------------------------------------------------------------

bool LevelPopups::ShowGoals() {
  if (!HasTemplate(kGoalsPopup)) return false;
  auto scene = engine::MakeHandle(&scene_);
  scene_.OpenPopup<LevelGoalsPopup>(kGoalsPopup, [scene](LevelGoalsPopup* popup) {
    if (GameScene* s = scene.get()) popup->SetGoals(s->level.goals);
  });
  // True means that the popup was asked for; its goals are set when the callback runs.
  return true;
}

void LevelPopups::ShowRegeneration() {
  if (HasTemplate(kRegenPopup)) scene_.OpenPopup<Popup>(kRegenPopup);
}

void LevelPopups::ShowBoosterAward() {
  if (HasTemplate(kBoosterAwardPopup)) scene_.OpenPopup<Popup>(kBoosterAwardPopup);
}

void LevelPopups::ShowBuyBoosters(BuyBoosterButton* button) {
  auto handle = engine::MakeHandle(button);
  scene_.OpenPopup<BuyBoostersPopup>(kBuyBoostersPopup, [handle](BuyBoostersPopup* popup) {
    if (BuyBoosterButton* b = handle.get()) popup->SetBooster(b);
  });
}

// One call closes at most one popup. With one open on each stack, the first call closes the
// scene's, the next the host's, and a third opens the settings, provided each has gone by then.
void LevelPopups::ToggleSettings() {
  SceneBase* host = Host();
  // The popups of the scene's own stack lie above those of the host.
  if (AnyLive(scene_.currentPopups))
    scene_.CloseCurrentPopup();
  else if (host != &scene_ && AnyLive(host->currentPopups))
    host->CloseCurrentPopup();
  else
    scene_.OpenPopup<Popup>(kInGameSettingsPopup);
}

// ---- on the popup host ------------------------------------------------------------------------

engine::Routine LevelPopups::OpenLoading(engine::Handle<SceneBase> host, std::shared_ptr<LoadingOverlay> overlay) {
  SceneBase* h = host.get();
  if (!h) co_return;
  h->OpenPopup<LoadingPopup>(kLoadingPopup, [overlay](LoadingPopup* loading) {
    // Set before `opened`, so whoever sees the flag can already close the overlay through the
    // handle.
    overlay->popup = engine::MakeHandle(loading);
    overlay->opened = true;
  });
  // Asked at the end of each frame, so that what follows runs in the frame the overlay
  // opens, as it would have in the overlay's opened callback.
  while (!overlay->opened) co_await engine::EndOfFrame{};
}

void LevelPopups::ShowWin(SceneBase& host, const WinShown& shown, std::shared_ptr<LoadingOverlay> overlay,
                          std::function<void()> onShown) {
  auto scene = engine::MakeHandle(&scene_);
  // `shown` is a reference, but the capture copies it, so the popup can open after the caller's
  // value is gone. `overlay` must not be null, while `onShown` may be empty.
  host.OpenPopup<WinPopup>(kWinPopup, [scene, shown, overlay, onShown](WinPopup* popup) {
    overlay->Close();
    if (GameScene* s = scene.get()) s->view.PlayGameSound(GameSounds::kLevelWon);
    CountUp(popup, popup->addGold, shown.reward[0]);
    CountUp(popup, popup->addDiamond, shown.reward[1]);
    popup->SetStars(shown.stars);
    popup->SetLevel(shown.levelId);
    // Runs before the score and the goals are set, so `onShown` must not count on them.
    if (onShown) onShown();
    popup->SetScore(shown.score);
    if (GameScene* s = scene.get()) popup->SetGoals(s->GoalRow());
  });
}

void LevelPopups::ShowOffer(SceneBase& host) {
  auto scene = engine::MakeHandle(&scene_);
  // The popup gets a null scene when the level has gone before it opens.
  host.OpenPopup<NoMovesOrTimePopup>(kNoMovesOrTimePopup,
                                     [scene](NoMovesOrTimePopup* popup) { popup->SetGameScene(scene.get()); });
}

void LevelPopups::ShowLose() {
  auto scene = engine::MakeHandle(&scene_);
  // Level and score are read now, so the popup shows the values of the moment of the loss; the
  // sound and the goal row need the scene to be still alive.
  const int32_t levelId = scene_.level.id;
  const int32_t score = scene_.gameState.score;
  Host()->OpenPopup<LosePopup>(kLosePopup, [scene, levelId, score](LosePopup* popup) {
    if (GameScene* s = scene.get()) s->view.PlayGameSound(GameSounds::kLevelLost);
    popup->SetLevel(levelId);
    popup->SetScore(score);
    if (GameScene* s = scene.get()) popup->SetGoals(s->GoalRow());
  });
}

}  // namespace pq
