// GameUi: the level's labels on the match-3 screen (limit title and value, score). The
// progress bar and the goal row belong to the level flow; until it fills them in, the hooks
// below are empty and the board only updates the labels.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "match3/GameState.h"

namespace pq {

class GameUi : public engine::Component {
 public:
  engine::Handle<engine::ui::Text> limitTitleText;  // "Moves" or "Time"
  engine::Handle<engine::ui::Text> limitText;       // moves left, or mm:ss
  engine::Handle<engine::ui::Text> scoreText;       // the score

  // The progress bar: filled with the three star thresholds, then told each new score.
  std::function<void(int32_t, int32_t, int32_t)> fillProgressBar;
  std::function<void(int32_t)> updateProgressBar;
  // The goal row, refreshed after every counted move.
  std::function<void(const GameState&)> updateGoals;

  void SetLimitText(const std::string& text) {
    if (auto* t = limitText.get()) t->text = text;
  }
  void SetScoreText(int32_t score) {
    if (auto* t = scoreText.get()) t->text = std::to_string(score);
  }
};

}  // namespace pq
