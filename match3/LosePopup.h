// LosePopup: the popup of a lost level (out of moves or time and no continuation bought).
// It shows the level, the score and the goal row with each goal's tick; it asks for an
// interstitial advert when it starts. Exit goes back to the home scene.
#pragma once

#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "match3/EndGamePopup.h"

namespace pq {

class LosePopup : public EndGamePopup {
 public:
  engine::Handle<engine::ui::Text> yourScoreText;  // "Your Score:"

  // Leaves the level: the home scene after a one-second fade through black.
  void OnExitButtonPressed();
  void OnBack() override { OnExitButtonPressed(); }  // the level is over: as its exit

 protected:
  void Start() override;
  // Only a win moves the counter on, so after a loss it still names the level played.
  int32_t LevelPlayed(int32_t passLevel) const override { return passLevel; }
};

}  // namespace pq
