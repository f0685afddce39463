/*
 * Plays one level many times with each chosen bot on worker threads and sums up the results. The
 * constructor starts the workers, which draw task numbers from a shared counter and store each
 * result under `lock_`. Report can be called while they run and covers the plays stored so far.
 * Cancel only asks the workers to stop; Wait joins them, and the destructor does both.
 */
#include "tools/levels/LevelTrial.h"

#include <algorithm>
#include <cmath>

namespace pqlevels {

namespace {

TrialOptions Sanitised(TrialOptions options) {
  options.plays = std::max(0, options.plays);
  options.jobs = std::max(1, options.jobs);
  options.bot.onMove = nullptr;  // the bot would call it on a worker thread
  return options;
}

// Takes the value at or below each rank, without interpolating: ten values give indexes 0, 4 and
// 8. The 1e-9 keeps a product just under a whole number from dropping an index.
Spread SpreadOf(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  auto at = [&](double share) {
    size_t i = static_cast<size_t>(std::floor(share * (values.size() - 1) + 1e-9));
    return values[std::min(i, values.size() - 1)];
  };
  s.p10 = at(0.1);
  s.p50 = at(0.5);
  s.p90 = at(0.9);
  return s;
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0.0 : sum / values.size();
}

}  // namespace

const BotOutcome* TrialReport::Find(Player player) const {
  for (const BotOutcome& b : bots)
    if (b.player == player) return &b;
  return nullptr;
}

LevelTrial::LevelTrial(pq::Level level, int32_t levelIndex, pq::GameConfiguration config, TrialOptions options)
    : level_(std::move(level)),
      config_(std::move(config)),
      levelIndex_(levelIndex),
      options_(Sanitised(std::move(options))),
      bot_(level_, config_, options_.bot),
      total_(options_.plays * static_cast<int32_t>(options_.players.size())) {
  // The tables get their full size before any thread starts, because the workers index into them
  // and never grow them.
  results_.assign(options_.players.size(), std::vector<PlayResult>(options_.plays));
  have_.assign(options_.players.size(), std::vector<bool>(options_.plays, false));
  // With no plays at all one worker still starts, finds no task and ends, so Finished becomes
  // true.
  const int32_t jobs = std::max(1, std::min(options_.jobs, total_));
  running_ = jobs;
  for (int32_t t = 0; t < jobs; ++t) workers_.emplace_back([this] { Work(); });
}

LevelTrial::~LevelTrial() {
  Cancel();
  Wait();
}

void LevelTrial::Work() {
  const int32_t players = static_cast<int32_t>(options_.players.size());
  // Plays are handed out by number, the bots taking turns, so that the finished plays of each
  // bot are nearly always a run from play 0 when the trial is stopped.
  for (int32_t task = next_++; task < total_ && !cancel_; task = next_++) {
    // With two bots, task 5 is play 2 of the second bot.
    const int32_t p = task % players, k = task / players;
    const Player player = options_.players[p];
    // Played outside the lock so that workers run in parallel. The seed comes from the play's
    // number, not the worker, so it does not depend on the number of jobs.
    PlayResult r = bot_.Play(player, LevelBot::PlaySeed(options_.seed, levelIndex_, k, player));
    std::lock_guard<std::mutex> guard(lock_);
    results_[p][k] = r;
    have_[p][k] = true;
    ++done_;
  }
  --running_;
}

LevelTrial::Progress LevelTrial::progress() const {
  std::lock_guard<std::mutex> guard(lock_);
  return {done_, total_};
}

bool LevelTrial::Finished() const { return running_ == 0; }

void LevelTrial::Cancel() { cancel_ = true; }

void LevelTrial::Wait() {
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
}

TrialReport LevelTrial::Report() const {
  TrialReport report;
  report.levelIndex = levelIndex_;
  report.limitType = level_.limitType;
  report.limit = level_.limit;
  report.total = total_;
  // Read before `done_`: workers store results before leaving `running_`, so a finished trial has
  // its final count. The other way round, a full trial could look cancelled.
  report.finished = Finished();
  const bool timed = level_.limitType == pq::LimitType::Time;
  std::vector<int32_t> greedyWins;
  std::lock_guard<std::mutex> guard(lock_);
  report.done = done_;
  report.cancelled = report.finished && done_ < total_;
  for (size_t p = 0; p < options_.players.size(); ++p) {
    BotOutcome b;
    b.player = options_.players[p];
    std::vector<double> left, stars, scores;
    // Stops at the first gap: with plays 0, 1 and 3 stored, only two count.
    for (int32_t k = 0; k < options_.plays && have_[p][k]; ++k) {
      const PlayResult& r = results_[p][k];
      ++b.plays;
      stars.push_back(r.stars);
      scores.push_back(r.score);
      if (!r.won) continue;
      ++b.wins;
      // With a limit of 25, 14 moves and two penalties of 3 use 20 and leave 5.
      const double used = (timed ? r.secondsUsed : r.movesUsed) + static_cast<double>(r.penalties) * level_.penalty;
      left.push_back(std::max(0.0, level_.limit - used));
      if (b.player == Player::Greedy) greedyWins.push_back(r.score);
    }
    b.meanLeft = Mean(left);
    b.left = SpreadOf(left);
    b.meanStars = Mean(stars);
    b.stars = SpreadOf(stars);
    b.meanScore = Mean(scores);
    b.score = SpreadOf(scores);
    report.bots.push_back(b);
  }
  if (!greedyWins.empty())
    report.suggested = LevelGenerator::SuggestStars(level_, config_, std::move(greedyWins), options_.stars);
  return report;
}

}  // namespace pqlevels
