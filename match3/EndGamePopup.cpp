#include "match3/EndGamePopup.h"

#include "core/UserManager.h"
#include "engine/PlayerPrefs.h"
#include "framework/LangManager.h"
#include "match3/GameScene.h"
#include "match3/GoalUiElement.h"
#include "match3/Match3Services.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

constexpr int32_t kLevelCaption = 1151;  // "Level "

// The match-3 scene when `popup` was opened on it (on its own stack or on its popup host).
GameScene* Match3SceneOf(const Popup& popup) {
  SceneBase* opener = popup.parentScene.get();
  GameScene* scene = GameScene::ins.get();
  if (!opener || !scene) return nullptr;
  return opener->gameObject()->scene() == scene->gameObject()->scene() ? scene : nullptr;
}

}  // namespace

int32_t EndGamePopup::LevelPlayed(int32_t passLevel) const {
  // A win's report has already moved the counter on.
  return passLevel - 1;
}

void EndGamePopup::SetLevel(int32_t) {
  // The level file's id repeats after the last file; the counter names the level the player knows.
  auto user = Match3Services::Current().userManager();
  const int32_t played = LevelPlayed(user ? user->passLevel : 0);
  if (auto* text = levelText.get())
    uikit::Localize(text,
                    [played] { return LangManager::GetInstance().UpdateLang(kLevelCaption) + std::to_string(played); });
}

void EndGamePopup::SetScore(int32_t score) {
  if (auto* text = scoreText.get()) text->text = std::to_string(score);
}

void EndGamePopup::SetGoals(engine::GameObject* group) {
  engine::GameObject* target = goalGroup.get();
  if (!group || !target) return;
  for (engine::GameObject* child : group->GetChildren()) {
    auto* source = child->GetComponent<GoalUiElement>();
    if (!source || child->IsDestroyingInHierarchy()) continue;
    if (GoalUiElement* copy = source->CopyTo(target)) copy->SetCompletedTick(source->isCompleted());
  }
}

void EndGamePopup::OnReplayButtonPressed() {
  GameScene* scene = Match3SceneOf(*this);
  if (!scene) return;
  if (engine::PlayerPrefs::GetInt("num_lives", 0) >= 1) {
    scene->RestartGame();
    Close();
  } else {
    scene->OpenPopup<Popup>("Popups/BuyLivesPopup");
  }
}

}  // namespace pq
