// LevelGenerator: makes the shipped levels from a LevelPlan. Each level is laid out from its
// planned, then tuned with the greedy bot on fixed seeds:
//  - the limit: the bot plays the level without a limit, and the limit is the number of moves
//    (or seconds, in steps of 5) that lets the share of those plays nearest the plan's win rate
//    complete the goals in time (of two as near, the easier);
//  - the stars: the bot plays the tuned level, and the thresholds sit at the plan's shares of
//    the winning scores (StarShares), each rounded down to 50 and kept at least 50 apart. A won
//    level must pay a star: score1 is the score goal when the level has one (every win reaches
//    it, and it is the goal the game shows); otherwise it is the low share of the winning
//    scores, held at or below the least score any win makes (LeastWinningScore) when that is
//    known.
// The same plan always gives the same levels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "match3/GameConfiguration.h"
#include "match3/Level.h"
#include "tools/levels/LevelPlan.h"

namespace pqlevels {

struct GeneratedLevel {
  pq::Level level;
  double targetWinRate = 0;
  double tunedWinRate = 0;    // greedy win rate on the calibration plays with the chosen limit
  bool limitClamped = false;  // the plan's least or most moves/seconds overrode the tuning
};

// The three score thresholds of a level's stars.
struct StarThresholds {
  int32_t score1 = 0, score2 = 0, score3 = 0;
  bool operator==(const StarThresholds&) const = default;
};

struct GenerateResult {
  std::vector<GeneratedLevel> levels;
  std::string error;  // every level that could not be made, one line each
};

class LevelGenerator {
 public:
  // `jobs` worker threads (0: the hardware's concurrency); `progress` is called serialised.
  static GenerateResult Generate(const LevelPlan& plan, int32_t jobs,
                                 const std::function<void(int32_t done, int32_t total)>& progress = {});
  // The least score a win of `level` makes under `config`, from its goals alone: the score goal,
  // or the points of the blocks and ice the goals make the player clear (each goal's tiles are
  // different tiles, and each counts its own points). 0 when the goals say nothing about
  // points (collectables leave the board without any).
  static int32_t LeastWinningScore(const pq::Level& level, const pq::GameConfiguration& config);
  // The thresholds the rule above sets for `level` from the scores of its winning greedy plays
  // (at least one, any order): the generator's own, and the level editor's suggestion.
  static StarThresholds SuggestStars(const pq::Level& level, const pq::GameConfiguration& config,
                                     std::vector<int32_t> winningScores, const StarShares& shares);
  // Tunes one level (see above); "" or why it failed.
  static std::string Tune(const LevelPlan& plan, const PlannedLevel& planned, GeneratedLevel& out);
};

}  // namespace pqlevels
