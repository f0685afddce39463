/*
 * Fills the goal display, waits a fixed time and closes. Play hangs on the close event and not on
 * the timer, and Start adds that listener before it launches the timer routine.
 */
#include "match3/LevelGoalsPopup.h"

#include "engine/Engine.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "framework/LangManager.h"
#include "match3/GameScene.h"
#include "match3/GoalUiElement.h"
#include "ui/UiKit.h"

namespace pq {

void LevelGoalsPopup::Awake() {
  if (auto* t = goalHeadLine.get()) uikit::Localize(t, 1123);
}

void LevelGoalsPopup::Start() {
  Popup::Start();
  if (auto* avatar = avatarImage.get())
    avatar->sprite = engine::PlayerPrefs::GetInt("avatar_selected", 0) == 0 ? girlAvatarSprite : boyAvatarSprite;
  // Play starts whenever the popup goes, also when something else closes it early.
  auto self = engine::MakeHandle(this);
  // Captures a handle instead of this, and looks up the parent scene only when the event fires. If
  // the popup is gone, or its parent is not a GameScene, nothing is started.
  onClose.AddListener([self] {
    LevelGoalsPopup* popup = self.get();
    if (auto* scene = popup ? dynamic_cast<GameScene*>(popup->parentScene.get()) : nullptr) scene->StartGame();
  });
  StartRoutine(CloseAndStart());
}

void LevelGoalsPopup::SetGoals(const std::vector<std::shared_ptr<Goal>>& goals) {
  const ReachScoreGoal* scoreGoal = nullptr;
  engine::GameObject* group = goalGroup.get();
  for (const auto& goal : goals) {
    // A score goal gets no entry; it is only remembered, and with several of them the last one is
    // shown.
    if (auto* s = dynamic_cast<const ReachScoreGoal*>(goal.get())) {
      scoreGoal = s;
      continue;
    }
    if (!group ||
        (!dynamic_cast<const CollectBlockGoal*>(goal.get()) && !dynamic_cast<const CollectBlockerGoal*>(goal.get())))
      continue;
    engine::GameObject* go = engine::Engine::current().resources().Instantiate(goalTemplate, group);
    if (auto* entry = go ? go->GetComponent<GoalUiElement>() : nullptr) {
      entry->templatePath = goalTemplate;
      entry->Fill(goal);
    }
  }
  if (scoreGoal) {
    // Hiding this headline also hides collect entries made above, since the template places the
    // goal row inside it.
    if (auto* h = goalHeadline.get()) h->SetActive(false);
    if (auto* t = scoreGoalAmountText.get()) t->text = std::to_string(scoreGoal->score);
  } else if (auto* h = scoreGoalHeadline.get()) {
    h->SetActive(false);
  }
}

engine::Routine LevelGoalsPopup::CloseAndStart() {
  co_await engine::WaitForSeconds{kShowSeconds};
  Close();
}

}  // namespace pq
