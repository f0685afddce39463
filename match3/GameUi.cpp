/*
 * Fills the goal row and places the score goal label for a level. Awake remembers where the
 * template put the label's headline, and SetGoals later restores or centres it, so Awake has to
 * run before the first SetGoals moves it.
 */
#include "match3/GameUi.h"

#include "core/GameRoot.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/ui/RectTransform.h"
#include "framework/LangManager.h"
#include "match3/GoalUi.h"
#include "match3/GoalUiElement.h"
#include "ui/UiKit.h"

namespace pq {

void GameUi::Awake() {
  if (auto* t = scoreGoalText.get()) uikit::Localize(t, 1144);
  if (auto* rect = scoreGoalHeadline ? engine::ui::RectOf(scoreGoalHeadline.get()) : nullptr) {
    scoreGoalAnchor_ = rect->anchorMin;
    scoreGoalPosition_ = rect->anchoredPosition;
  }
}

void GameUi::SetGoals(const std::vector<std::shared_ptr<Goal>>& goals, const std::string& templatePath) {
  bool collects = false;
  GoalUi* ui = goalUi.get();
  engine::GameObject* group = ui ? ui->group.get() : nullptr;
  if (group) {
    // Old entries leave the row at once, so the row holds only this level's entries
    // although their objects go at the end of the frame.
    for (engine::GameObject* child : group->GetChildren()) {
      child->SetActive(false);
      child->SetParent(nullptr);
      engine::Destroy(child);
    }
    for (const auto& goal : goals) {
      // Only collect goals get an entry in the row; a score goal is skipped.
      if (!dynamic_cast<const CollectBlockGoal*>(goal.get()) && !dynamic_cast<const CollectBlockerGoal*>(goal.get()))
        continue;
      engine::GameObject* go = engine::Engine::current().resources().Instantiate(templatePath, group);
      auto* entry = go ? go->GetComponent<GoalUiElement>() : nullptr;
      if (!entry) continue;
      entry->templatePath = templatePath;
      entry->Fill(goal);
      // Set only once an entry is really filled. If the template yields none, the headline is
      // centred as if the level had no collect goals.
      collects = true;
    }
  }
  if (auto* rect = scoreGoalHeadline ? engine::ui::RectOf(scoreGoalHeadline.get()) : nullptr) {
    engine::Vec2 anchor = collects ? scoreGoalAnchor_ : engine::Vec2{0.5f, 0.5f};
    // Both anchors get the same point, so the headline is pinned there and does not stretch with
    // its parent.
    rect->SetAnchors(anchor, anchor);
    rect->anchoredPosition = collects ? scoreGoalPosition_ : engine::Vec2{0, 0};
  }
  if (GameRoot* root = GameRoot::Instance)
    if (auto* t = scoreGoalAmountText.get()) t->text = std::to_string(root->scoreGoal);
}

}  // namespace pq
