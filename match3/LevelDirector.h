// LevelDirector: the play of a level in the match-3 scene around LevelFlow. It carries out a
// tap on a block or a booster (the board's move, its animation, the score, the move counted,
// then gravity and collectables), runs the limit (its label, the countdown of a timed level,
// the penalty for a lone block), keeps the goal row current, and follows LevelFlow's decision
// at the level's end: the booster award, the win (stars and best score kept in the
// preferences, the server's reward, the win popup), the continuation offer (the server's
// price of extra steps first), a paid continuation, the lose popup.
//
// The flow state lives in the scene's LevelFlow; this part only reads and changes it there.
// Server calls go through Match3Services, the root object's facade.
// Lifetime: a member of GameScene, which it refers to. Its routines run on the scene
// component and stop with it.
#pragma once

#include <cstdint>

#include "engine/Math.h"
#include "engine/Routine.h"
#include "match3/TileTypes.h"

namespace pq {

class GameScene;

class LevelDirector {
 public:
  static constexpr float endGamePopupDelay = 0.75f;

  explicit LevelDirector(GameScene& scene) : scene_(scene) {}

  // Begins the attempt: the full limit with its title and label, the countdown of a timed
  // level, the goal row.
  void StartPlay();
  // Fills the top panel for the attempt: the limit's title and full value, the goal row. The
  // scene does this before its goals popup opens, so the popup never covers an empty panel.
  void ShowPanel();

  // ---- moves ----
  // A tap on the block in `index`: a cleared group, or the penalty for a lone block.
  void DestroyBlock(int32_t index);
  // Fires the booster in `index` (a tap, or the end-of-level award).
  void DestroyBooster(int32_t index);
  // Puts a booster of `type` into `index` at once (booster mode, the end-of-level award).
  void CreateBooster(BoosterType type, int32_t index);

  // ---- the limit ----
  void UpdateLimitText();
  void ShowLimit(int32_t limit);
  void StartCountdown();
  void StopCountdown();
  engine::RoutineId countdownRoutine = 0;  // 0 while no countdown runs

  // ---- the level's end ----
  // After a settled move and at 0 seconds: win, out of limit, or nothing (LevelFlow decides).
  void CheckEndGame();
  // Stars and records, the server's reward, then the win popup.
  void OpenWinPopup();
  // The lost-level popup (after a declined offer).
  void OpenLosePopup();
  // Resumes play after a paid continuation: the limit becomes the extra moves or seconds.
  void Continue();

 private:
  void FinishClearingMove(int32_t points, engine::Vec2 position);
  void UpdateScore(int32_t score);
  void PerformMove(bool updateLimits);
  void ApplyPenalty();
  void ApplyGravity();
  void CheckForCollectables();
  engine::Routine Penalty();
  engine::Routine Gravity();
  engine::Routine Countdown();
  // Moves left become boosters, which then all fire; then the win.
  engine::Routine AwardBoosters();
  engine::Routine WinLater();
  engine::Routine Win();
  // The server's price of extra steps, then the continuation offer.
  engine::Routine OfferLater();

  GameScene& scene_;
  bool applyingPenalty_ = false;
};

}  // namespace pq
