// LevelGenerator: makes the shipped levels from a LevelPlan. Each level is laid out from its
// planned, then tuned with the greedy bot on fixed seeds:
//  - the limit: the bot plays the level without a limit, and the limit is the number of moves
//    (or seconds, in steps of 5) that lets the share of those plays nearest the plan's win rate
//    complete the goals in time (of two as near, the easier);
//  - the stars: the bot plays the tuned level; score1 is the 10th percentile of the winning
//    scores (or the score goal when the level has one), score2 the median, score3 the 85th
//    percentile, each rounded down to 50 and kept at least 50 apart.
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

struct GenerateResult {
  std::vector<GeneratedLevel> levels;
  std::string error;  // every level that could not be made, one line each
};

class LevelGenerator {
 public:
  // `jobs` worker threads (0: the hardware's concurrency); `progress` is called serialised.
  static GenerateResult Generate(const LevelPlan& plan, int32_t jobs,
                                 const std::function<void(int32_t done, int32_t total)>& progress = {});
  // Tunes one level (see above); "" or why it failed.
  static std::string Tune(const LevelPlan& plan, const PlannedLevel& planned, GeneratedLevel& out);
};

}  // namespace pqlevels
