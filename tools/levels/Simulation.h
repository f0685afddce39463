// Simulation: many bot plays of many levels on worker threads, summed up per level and
// player (win rate, limit used, stars, score), with the table, CSV and chart outputs of
// `pebblequest-levels simulate`. Results do not depend on the number of threads: every play
// has its own seed and lands in its own slot.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "match3/GameConfiguration.h"
#include "match3/Level.h"
#include "tools/levels/LevelBot.h"

namespace pqlevels {

struct SimulationOptions {
  int32_t plays = 20;  // per level and player
  std::vector<Player> players{Player::Greedy};
  int32_t jobs = 0;      // worker threads; 0: the hardware's concurrency
  uint64_t seed = 2026;  // base seed of the plays
  BotOptions bot;
  bool stopAtFirstWin = false;  // a level's plays end at its first win (quick checks)
  // Called from worker threads, serialised, after each level and player is done.
  std::function<void(int32_t done, int32_t total)> progress;
};

struct LevelStats {
  int32_t levelId = 0;
  Player player = Player::Greedy;
  pq::LimitType limitType = pq::LimitType::Moves;
  int32_t limit = 0;
  int32_t plays = 0;
  int32_t wins = 0;
  int32_t winsWithoutStar = 0;  // won below score1: the level paid no star
  double meanMoves = 0;         // clearing moves used
  double meanSeconds = 0;       // level time used on the bot's clock
  double meanStars = 0;
  double meanScore = 0;
  double meanAwarded = 0;  // boosters awarded for moves left
  double winRate() const { return plays ? static_cast<double>(wins) / plays : 0.0; }
  // Moves used on a moves level, seconds on a timed one.
  double meanUsed() const { return limitType == pq::LimitType::Moves ? meanMoves : meanSeconds; }
};

class Simulation {
 public:
  // One entry per level and player, levels in the given order, players in the options' order.
  static std::vector<LevelStats> Run(const std::vector<pq::Level>& levels, const pq::GameConfiguration& config,
                                     const SimulationOptions& options);

  // Runs task(0) ... task(count − 1) on `jobs` threads (0: the hardware's concurrency).
  static void ParallelFor(int32_t count, int32_t jobs, const std::function<void(int32_t)>& task);

  static std::string Table(const std::vector<LevelStats>& stats);
  static std::string Csv(const std::vector<LevelStats>& stats);
  // One line per player: its wins over all levels and how many of them paid no star.
  static std::string StarlessWins(const std::vector<LevelStats>& stats);
  // The greedy win rates by level id (0 for a level without greedy plays).
  static std::vector<double> GreedyWinRates(const std::vector<LevelStats>& stats);
};

}  // namespace pqlevels
