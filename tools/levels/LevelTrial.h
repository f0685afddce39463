// LevelTrial: the level editor's "Try". The level bots play one level many times on worker
// threads of their own (never the caller's), while the caller reads the progress, stops the
// trial or takes the report at any time. Play k of a bot uses the same seed as play k of that
// bot in `pebblequest-levels simulate` (LevelBot::PlaySeed of the base seed and the level's
// index), so a trial and a simulation of the same level and seed report the same win rates.
//
// The report counts, per bot, the plays 0 … n−1 that are all finished: a stopped trial reports
// exactly what a trial of n plays would, never a mix with gaps.
//
// Lifetime: the trial keeps its own copies of the level and configuration; destroying it stops
// the workers and waits for the play each one is in (a fraction of a second).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "match3/GameConfiguration.h"
#include "match3/Level.h"
#include "tools/levels/LevelBot.h"
#include "tools/levels/LevelGenerator.h"
#include "tools/levels/LevelPlan.h"

namespace pqlevels {

struct TrialOptions {
  int32_t plays = 200;  // per bot
  uint64_t seed = 2026;
  int32_t jobs = 2;  // worker threads, at least 1
  std::vector<Player> players{Player::Greedy, Player::Random};
  BotOptions bot;    // its onMove is not used: it would run on the workers
  StarShares stars;  // where the suggested thresholds sit among the greedy wins
};

// Values at the 10th, 50th and 90th percentile (nearest rank; 0 when there are none).
struct Spread {
  double p10 = 0, p50 = 0, p90 = 0;
};

struct BotOutcome {
  Player player = Player::Greedy;
  int32_t plays = 0;
  int32_t wins = 0;
  double meanLeft = 0;  // moves, or seconds on a timed level, left when the level was won
  Spread left;          // the same over the wins
  double meanStars = 0;
  Spread stars;  // over every play (a lost play pays none)
  double meanScore = 0;
  Spread score;  // over every play
  double winRate() const { return plays ? static_cast<double>(wins) / plays : 0.0; }
};

struct TrialReport {
  int32_t levelIndex = 0;
  pq::LimitType limitType = pq::LimitType::Moves;
  int32_t limit = 0;
  int32_t done = 0;              // plays finished (a few may lie past the counted ones while running)
  int32_t total = 0;             // plays asked for
  bool finished = false;         // the workers have stopped
  bool cancelled = false;        // stopped before every play was made
  std::vector<BotOutcome> bots;  // in the options' order of players
  // The generator's thresholds for the greedy wins counted; none without a greedy win.
  std::optional<StarThresholds> suggested;
  const BotOutcome* Find(Player player) const;
};

class LevelTrial {
 public:
  // Starts the plays at once.
  LevelTrial(pq::Level level, int32_t levelIndex, pq::GameConfiguration config, TrialOptions options = {});
  ~LevelTrial();
  LevelTrial(const LevelTrial&) = delete;
  LevelTrial& operator=(const LevelTrial&) = delete;

  struct Progress {
    int32_t done = 0, total = 0;
  };
  Progress progress() const;  // any thread
  bool Finished() const;      // every worker has stopped
  // Asks the workers to stop after the play each is in; returns at once.
  void Cancel();
  // Blocks until every worker has stopped (from the owner's thread).
  void Wait();
  TrialReport Report() const;

 private:
  void Work();

  const pq::Level level_;
  const pq::GameConfiguration config_;
  const int32_t levelIndex_;
  const TrialOptions options_;
  const LevelBot bot_;
  const int32_t total_;
  std::atomic<int32_t> next_{0};
  std::atomic<bool> cancel_{false};
  std::atomic<int32_t> running_{0};
  mutable std::mutex lock_;
  // Guarded by lock_: per player, the results by play number and whether each is in.
  std::vector<std::vector<PlayResult>> results_;
  std::vector<std::vector<bool>> have_;
  int32_t done_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace pqlevels
