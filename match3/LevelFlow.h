// LevelFlow: the rules of one level around the board, without scene objects or time: how the
// limit runs down, when the level is won or lost, the stars a score earns and the end-of-level
// booster award. The match-3 scene applies them with its animations and popups; the level bot
// applies them directly, so both play by the same rules.
//
// It is the one holder of an attempt's play state (the limit left, finished, awarding): the
// scene keeps a single LevelFlow and its parts read and change that state here, never a copy.
//
// Lifetime: a LevelFlow refers to the level and game state it is given; they must outlive it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Random.h"
#include "match3/Board.h"
#include "match3/GameState.h"
#include "match3/Level.h"

namespace pq {

class LevelFlow {
 public:
  enum class EndDecision {
    None,           // play goes on (or the level already ended)
    AwardBoosters,  // won with moves left on a level that turns them into boosters
    Win,            // won: the win popup follows
    OutOfLimit,     // moves or seconds ran out: the continuation offer follows
  };

  LevelFlow(const Level& level, const GameState& state) : level_(level), state_(state) {}

  // ---- stars ----
  // 0 to 3 stars for a score against the level's thresholds.
  static int32_t StarsFor(const Level& level, int32_t score);
  // The best stars to keep after a play: never lower than what was kept.
  static int32_t BestStars(int32_t kept, int32_t stars) { return stars > kept ? stars : kept; }

  // Every goal of the level is complete (a level without goals always is).
  static bool GoalsComplete(const Level& level, const GameState& state);

  // ---- the limit ----
  // Starts an attempt: the full limit, nothing finished.
  void Start();
  // The level is laid out again: nothing finished, nothing awarding; the limit stays as it
  // was until Start.
  void Reset();
  // A clearing move was counted: one move fewer on a moves level (never below 0).
  void CountMove();
  // A tap on a lone block: the moves or seconds the level takes away (none while awarding).
  void ApplyPenalty();
  // One second of a timed level passed; false once there is nothing left to take.
  bool TickSecond();
  // The player bought a continuation: the limit becomes the extra moves or seconds.
  void Continue(int32_t extraMoves, int32_t extraSeconds);

  // Decides the level's end after a settled move or at 0 seconds. Sets `gameFinished` when
  // the limit is used up or the goals are complete; a win beats a limit that ran out at the
  // same time. Does nothing while awarding boosters or once finished.
  EndDecision CheckEndGame();

  // ---- the booster award (moves left become boosters, then they all fire) ----
  // A uniformly drawn cell that is empty or holds a colour block, or -1 when the board has
  // none (the scene would search forever; the award then simply stops placing boosters).
  static int32_t PickAwardCell(const Board& board, engine::Random& random);
  // The first cell in board order that holds a booster, or -1.
  static int32_t FirstBooster(const Board& board);

  int32_t currentLimit = 0;
  bool gameFinished = false;
  bool currentlyAwardingBoosters = false;

 private:
  const Level& level_;
  const GameState& state_;
};

}  // namespace pq
