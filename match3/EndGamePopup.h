// EndGamePopup: the base of the popups that close a level (the win popup and the lose
// popup). It shows the level, the score and a copy of the game screen's goal row with each
// goal's tick. Replay restarts the level on the match-3 scene when the player has a life.
#pragma once

#include <cstdint>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "ui/Popup.h"

namespace pq {

class EndGamePopup : public Popup {
 public:
  engine::Handle<engine::ui::Text> levelText;
  engine::Handle<engine::ui::Text> scoreText;
  engine::Handle<engine::GameObject> goalGroup;

  // "Level " in the player's language + LevelPlayed(the player's level counter); the
  // argument is not used (see the .cpp).
  void SetLevel(int32_t level);
  void SetScore(int32_t score);
  // Copies every goal entry under `group` into goalGroup, each with its completion tick.
  void SetGoals(engine::GameObject* group);
  virtual void OnReplayButtonPressed();

 protected:
  // The level just played, from the player's level counter as it is when the popup opens.
  virtual int32_t LevelPlayed(int32_t passLevel) const;
};

}  // namespace pq
