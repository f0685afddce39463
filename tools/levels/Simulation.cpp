/*
 * Plays each level with each chosen player and turns the counts into text. Run flattens the level
 * and player pairs into one task index, ParallelFor hands the indices out to threads, and each
 * task fills a LevelStats of its own before storing it in the slot of its index. The functions
 * after Run only read that finished vector, so they can be called in any order and more than once.
 */
#include "tools/levels/Simulation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace pqlevels {

// The calling thread works too, so jobs = 4 starts three threads. The call returns only after they
// are joined, which lets `task` refer to the caller's locals.
void Simulation::ParallelFor(int32_t count, int32_t jobs, const std::function<void(int32_t)>& task) {
  // hardware_concurrency may return 0 when it cannot tell, hence the floor of one.
  if (jobs <= 0) jobs = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  // No more threads than tasks. A count of 0 still gives one job, whose loop ends at once.
  jobs = std::max(1, std::min(jobs, count));
  std::atomic<int32_t> next{0};
  auto work = [&] {
    // Each thread takes the next free index, so one slow task does not hold up the others. Each
    // also steps past the end once: 3 tasks on 2 threads leave `next` at 5.
    for (int32_t i = next++; i < count; i = next++) task(i);
  };
  std::vector<std::thread> threads;
  for (int32_t t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
}

std::vector<LevelStats> Simulation::Run(const std::vector<pq::Level>& levels, const pq::GameConfiguration& config,
                                        const SimulationOptions& options) {
  const int32_t nPlayers = static_cast<int32_t>(options.players.size());
  const int32_t total = static_cast<int32_t>(levels.size()) * nPlayers;
  // Sized before the threads start, so that each task writes its own element without a lock and
  // nothing moves.
  std::vector<LevelStats> stats(total);
  std::mutex progressLock;
  int32_t done = 0;
  ParallelFor(total, options.jobs, [&](int32_t task) {
    // With 2 players, task 5 is level 2 (5 / 2) and player 1 (5 % 2). Without players there are no
    // tasks, so the division by zero is not reached.
    const pq::Level& level = levels[task / nPlayers];
    const Player player = options.players[task % nPlayers];
    LevelBot bot(level, config, options.bot);
    LevelStats s;
    s.levelId = level.id;
    s.player = player;
    s.limitType = level.limitType;
    s.limit = level.limit;
    for (int32_t k = 0; k < options.plays; ++k) {
      PlayResult r = bot.Play(player, LevelBot::PlaySeed(options.seed, level.id, k, player));
      ++s.plays;
      s.wins += r.won;
      s.winsWithoutStar += r.won && r.stars == 0;
      // The mean fields hold plain sums until they are divided after the loop.
      s.meanMoves += r.movesUsed;
      s.meanSeconds += r.secondsUsed;
      s.meanStars += r.stars;
      s.meanScore += r.score;
      s.meanAwarded += r.awardedBoosters;
      // Checked after the sums, so the winning play counts: a first win in the third play leaves
      // plays = 3 and wins = 1.
      if (r.won && options.stopAtFirstWin) break;
    }
    if (s.plays > 0) {
      s.meanMoves /= s.plays;
      s.meanSeconds /= s.plays;
      s.meanStars /= s.plays;
      s.meanScore /= s.plays;
      s.meanAwarded /= s.plays;
    }
    stats[task] = s;
    if (options.progress) {
      // The lock covers the count and the call together, so the callback sees `done` rise from 1
      // to `total` without a step back.
      std::lock_guard<std::mutex> lock(progressLock);
      options.progress(++done, total);
    }
  });
  return stats;
}

std::string Simulation::Table(const std::vector<LevelStats>& stats) {
  std::string out;
  char line[200];
  std::snprintf(line, sizeof line, "%5s  %-10s  %-11s  %5s  %6s  %8s  %5s  %8s  %7s\n", "level", "player", "limit",
                "plays", "win%", "used", "stars", "score", "0-star");
  out += line;
  for (const LevelStats& s : stats) {
    std::string limit = std::to_string(s.limit) + (s.limitType == pq::LimitType::Moves ? " moves" : " s");
    std::snprintf(line, sizeof line, "%5d  %-10s  %-11s  %5d  %6.1f  %8.1f  %5.2f  %8.0f  %7d\n", s.levelId,
                  std::string(PlayerName(s.player)).c_str(), limit.c_str(), s.plays, 100.0 * s.winRate(), s.meanUsed(),
                  s.meanStars, s.meanScore, s.winsWithoutStar);
    out += line;
  }
  return out;
}

std::string Simulation::Csv(const std::vector<LevelStats>& stats) {
  std::string out =
      "level,player,limitType,limit,plays,wins,winRate,meanMovesUsed,meanSecondsUsed,meanStars,meanScore,"
      "meanAwardedBoosters,winsWithoutStar\n";
  char line[300];
  for (const LevelStats& s : stats) {
    std::snprintf(line, sizeof line, "%d,%s,%s,%d,%d,%d,%.4f,%.2f,%.2f,%.3f,%.1f,%.2f,%d\n", s.levelId,
                  std::string(PlayerName(s.player)).c_str(), std::string(pq::EnumName(s.limitType)).c_str(), s.limit,
                  s.plays, s.wins, s.winRate(), s.meanMoves, s.meanSeconds, s.meanStars, s.meanScore, s.meanAwarded,
                  s.winsWithoutStar);
    out += line;
  }
  return out;
}

std::string Simulation::StarlessWins(const std::vector<LevelStats>& stats) {
  std::vector<Player> players;
  for (const LevelStats& s : stats)
    if (std::find(players.begin(), players.end(), s.player) == players.end()) players.push_back(s.player);
  std::string out;
  char line[200];
  for (Player p : players) {
    int64_t wins = 0, starless = 0;
    int32_t levels = 0;
    for (const LevelStats& s : stats) {
      if (s.player != p) continue;
      wins += s.wins;
      starless += s.winsWithoutStar;
      levels += s.winsWithoutStar > 0;
    }
    // A player without wins shows 0.00 % instead of dividing by zero; 3 starless wins of 40 show
    // 7.50 %.
    std::snprintf(line, sizeof line, "wins without a star, %s: %lld of %lld wins (%.2f %%) on %d levels\n",
                  std::string(PlayerName(p)).c_str(), static_cast<long long>(starless), static_cast<long long>(wins),
                  wins ? 100.0 * starless / wins : 0.0, levels);
    out += line;
  }
  return out;
}

std::vector<double> Simulation::GreedyWinRates(const std::vector<LevelStats>& stats) {
  std::vector<double> rates;
  for (const LevelStats& s : stats) {
    if (s.player != Player::Greedy || s.levelId < 0) continue;
    // The level id is the index: ids 2 and 5 give six rates, with 0 at the places between and
    // before them.
    if (static_cast<size_t>(s.levelId) >= rates.size()) rates.resize(s.levelId + 1, 0.0);
    rates[s.levelId] = s.winRate();
  }
  return rates;
}

}  // namespace pqlevels
