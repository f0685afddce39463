// GameUi: the level's progress on the match-3 screen: the limit title and value, the score,
// the progress bar with its three stars, the goal row and the score goal label.
// The scene's template wires the fields; every one may be missing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "match3/Goal.h"

namespace pq {

class GoalUi;
class ProgressBar;

class GameUi : public engine::Component {
 public:
  engine::Handle<engine::ui::Text> limitTitleText;  // "Moves" or "Time"
  engine::Handle<engine::ui::Text> limitText;       // moves left, or mm:ss
  engine::Handle<engine::ui::Text> scoreText;       // the score
  engine::Handle<ProgressBar> progressBar;
  engine::Handle<GoalUi> goalUi;
  engine::Handle<engine::GameObject> goalHeadline;       // above the goal row
  engine::Handle<engine::GameObject> scoreGoalHeadline;  // above the score goal
  engine::Handle<engine::ui::Text> scoreGoalAmountText;  // the score the start popup named
  engine::Handle<engine::ui::Text> scoreGoalText;        // "SCORE GOAL:"

  void SetLimitText(const std::string& text) {
    if (auto* t = limitText.get()) t->text = text;
  }
  void SetScoreText(int32_t score) {
    if (auto* t = scoreText.get()) t->text = std::to_string(score);
  }
  // Rebuilds the goal row from the template at `templatePath`: one entry per collect goal.
  // The score goal label shows the root object's score goal (kept when there is no root); with
  // no collect goal it moves to the middle of the panel, else it stays where the template put it.
  void SetGoals(const std::vector<std::shared_ptr<Goal>>& goals, const std::string& templatePath);

 protected:
  void Awake() override;

 private:
  engine::Vec2 scoreGoalAnchor_{0.5f, 0.5f}, scoreGoalPosition_{0, 0};  // as the template placed it
};

}  // namespace pq
