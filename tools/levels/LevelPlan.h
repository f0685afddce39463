// LevelPlan: the difficulty plan the level generator works from (tools/levels/plan.json;
// the format is described in docs/levels.md). A plan is read into one PlannedLevel per level:
// board size, hole shape, obstacles, goals, limit kind and the greedy win rate the level is
// tuned to. Reading never throws: a bad plan gives a message naming the place
// ("stages[2].variants[1].goals[0].amount: expected ...").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match3/GameConfiguration.h"
#include "match3/TileTypes.h"

namespace pqlevels {

struct PlannedGoal {
  enum class Kind { Score, Collect, Ice, Collectables };
  Kind kind = Kind::Score;
  pq::BlockType blockType = pq::BlockType::Block1;  // Kind::Collect
  int32_t amount = 0;  // points, blocks, ice covers (0 with Ice: every iced cell) or collectables
};

struct StartBooster {
  pq::BoosterType type = pq::BoosterType::Dynamite;
  std::string at;  // a placement name (LevelLayout::PlacementNames)
};

struct PlannedLevel {
  int32_t id = 0;
  int32_t width = 5, height = 5;
  int32_t colors = 3;  // ColorBlock1 ... ColorBlockN
  std::string shape = "full";
  std::string ice = "none";
  std::string stones = "none";
  std::string balls = "none";
  int32_t placedCollectables = 0;  // collectables in the top row from the start
  int32_t collectableChance = 0;
  std::vector<StartBooster> startBoosters;
  pq::LimitType limitType = pq::LimitType::Moves;
  int32_t penalty = 0;
  std::vector<PlannedGoal> goals;
  std::optional<pq::BoosterType> award;  // awardBoostersWithRemainingMoves with this kind
  std::vector<pq::BoosterType> offeredBoosters;
  double targetWinRate = 0.9;  // the greedy bot's win rate the limit is tuned to
};

// Where the star thresholds sit among the scores of the winning calibration plays (shares from
// 0 to 1). The first is low on purpose: a won level should pay a star in practically every play.
struct StarShares {
  double first = 0.0;  // 0: the lowest winning score
  // On levels whose goals fix no least score (collectables only), score1 is this share lower
  // still: plays the calibration never saw may win with less.
  double headroom = 0.25;
  double second = 0.5;
  double third = 0.85;
  static constexpr double kMostFirst = 0.05;  // a plan asking for more is refused
};

struct LevelPlan {
  uint64_t seed = 1;              // base seed of the calibration plays
  int32_t calibrationPlays = 40;  // greedy plays per level for the limit and the thresholds
  double secondsPerTap = 1.5;
  StarShares stars;
  int32_t minMoves = 10, maxMoves = 80;
  int32_t minSeconds = 30, maxSeconds = 240;
  pq::GameConfiguration configuration;
  std::vector<PlannedLevel> levels;  // index = level id
};

struct PlanResult {
  std::optional<LevelPlan> plan;
  std::string error;  // why the plan was refused, when there is no plan
};

// Reads a plan from JSON text. Every level 0 ... levelCount − 1 must be covered exactly once.
PlanResult ParsePlan(const std::string& text);
// Reads the plan file at `path`.
PlanResult LoadPlan(const std::string& path);

}  // namespace pqlevels
