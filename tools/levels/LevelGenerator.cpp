#include "tools/levels/LevelGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "tools/levels/LevelBot.h"
#include "tools/levels/LevelLayout.h"
#include "tools/levels/Simulation.h"

namespace pqlevels {

namespace {

int32_t RoundDown(int32_t v, int32_t step) { return v / step * step; }

// The value below which `share` of the sorted values lie (nearest rank).
template <class T>
T Percentile(const std::vector<T>& sorted, double share) {
  size_t i = static_cast<size_t>(std::floor(share * (sorted.size() - 1) + 1e-9));
  return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

int32_t LevelGenerator::LeastWinningScore(const pq::Level& level, const pq::GameConfiguration& config) {
  int32_t scoreGoal = 0;
  std::map<pq::BlockType, int32_t> blocks;  // the most of each kind a goal asks for
  int32_t ice = 0;
  for (const auto& goal : level.goals) {
    if (auto* s = dynamic_cast<const pq::ReachScoreGoal*>(goal.get())) {
      scoreGoal = std::max(scoreGoal, s->score);
    } else if (auto* c = dynamic_cast<const pq::CollectBlockGoal*>(goal.get())) {
      // Collectables leave the board at the bottom and score nothing.
      if (c->blockType != pq::BlockType::Collectable) blocks[c->blockType] = std::max(blocks[c->blockType], c->amount);
    } else if (auto* b = dynamic_cast<const pq::CollectBlockerGoal*>(goal.get())) {
      if (b->blockerType == pq::BlockerType::Ice) ice = std::max(ice, b->amount);
    }
  }
  // Blocks and the ice over them score separately, so their points add up.
  int64_t points = static_cast<int64_t>(ice) * config.GetBlockerScore(pq::BlockerType::Ice);
  for (const auto& [type, amount] : blocks) points += static_cast<int64_t>(amount) * config.GetBlockScore(type);
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(scoreGoal, points), INT32_MAX));
}

StarThresholds LevelGenerator::SuggestStars(const pq::Level& level, const pq::GameConfiguration& config,
                                            std::vector<int32_t> scores, const StarShares& shares) {
  StarThresholds out;
  if (scores.empty()) return out;
  std::sort(scores.begin(), scores.end());
  int32_t scoreGoal = 0;
  for (const auto& goal : level.goals)
    if (auto* s = dynamic_cast<const pq::ReachScoreGoal*>(goal.get())) scoreGoal = std::max(scoreGoal, s->score);
  if (scoreGoal > 0) {
    out.score1 = scoreGoal;
  } else {
    const int32_t low = Percentile(scores, shares.first);
    // Never above what every win reaches, whatever the plays happened to score; where the
    // goals fix no such score, leave room below the plays that were seen.
    const int32_t least = RoundDown(LeastWinningScore(level, config), 50);
    const int32_t first = least >= 50 ? std::min(RoundDown(low, 50), least)
                                      : RoundDown(static_cast<int32_t>(low * (1 - shares.headroom)), 50);
    out.score1 = std::max(50, first);
  }
  out.score2 = std::max(RoundDown(Percentile(scores, shares.second), 50), out.score1 + 50);
  out.score3 = std::max(RoundDown(Percentile(scores, shares.third), 50), out.score2 + 50);
  return out;
}

std::string LevelGenerator::Tune(const LevelPlan& plan, const PlannedLevel& planned, GeneratedLevel& out) {
  std::string why;
  std::optional<pq::Level> laid = LevelLayout::Build(planned, why);
  if (!laid) return "level " + std::to_string(planned.id) + ": " + why;
  pq::Level level = std::move(*laid);
  const bool timed = level.limitType == pq::LimitType::Time;
  BotOptions options;
  options.secondsPerTap = plan.secondsPerTap;

  // 1. Without a limit: what each play needs to complete the goals.
  pq::Level open = level;
  open.limit = timed ? plan.maxSeconds * 4 : plan.maxMoves * 4;
  open.awardBoostersWithRemainingMoves = false;
  LevelBot openBot(open, plan.configuration, options);
  std::vector<double> needs;  // moves or seconds each play took to complete the goals
  for (int32_t k = 0; k < plan.calibrationPlays; ++k) {
    PlayResult r = openBot.Play(Player::Greedy, LevelBot::PlaySeed(plan.seed, planned.id, k, Player::Greedy));
    needs.push_back(r.won ? (timed ? r.secondsUsed : r.movesUsed) : std::numeric_limits<double>::infinity());
  }
  // The share of those plays a limit lets win: on a moves level the winning move must be
  // within the limit, on a timed level the winning tap must come before the last second went.
  auto share = [&](int32_t limit) {
    size_t wins = 0;
    for (double need : needs) wins += timed ? need < limit : need <= limit;
    return static_cast<double>(wins) / needs.size();
  };
  // The limit (whole moves, or seconds in steps of 5) whose share is nearest the target; of two
  // as near, the one that lets more plays win.
  const int32_t step = timed ? 5 : 1;
  const int32_t lo = timed ? plan.minSeconds : plan.minMoves, hi = timed ? plan.maxSeconds : plan.maxMoves;
  int32_t limit = 0;
  double bestShare = 0, bestGap = 2;
  for (int32_t candidate = step; candidate <= open.limit; candidate += step) {
    const double s = share(candidate);
    const double gap = std::abs(s - planned.targetWinRate);
    if (gap < bestGap - 1e-12 || (gap < bestGap + 1e-12 && s > bestShare)) {
      limit = candidate;
      bestShare = s;
      bestGap = gap;
    }
  }
  if (bestShare <= 0)
    return "level " + std::to_string(planned.id) + ": the greedy bot never completes the goals, even without a limit";
  out.limitClamped = limit < lo || limit > hi;
  level.limit = std::clamp(limit, lo, hi);

  // 2. With the limit: the win rate reached and the scores of the winning plays.
  LevelBot bot(level, plan.configuration, options);
  std::vector<int32_t> scores;
  for (int32_t k = 0; k < plan.calibrationPlays; ++k) {
    PlayResult r = bot.Play(Player::Greedy, LevelBot::PlaySeed(plan.seed, planned.id, k, Player::Greedy));
    if (r.won) scores.push_back(r.score);
  }
  if (scores.empty()) return "level " + std::to_string(planned.id) + ": no calibration play wins with the tuned limit";
  const StarThresholds stars = SuggestStars(level, plan.configuration, scores, plan.stars);
  level.score1 = stars.score1;
  level.score2 = stars.score2;
  level.score3 = stars.score3;

  out.level = std::move(level);
  out.targetWinRate = planned.targetWinRate;
  out.tunedWinRate = static_cast<double>(scores.size()) / plan.calibrationPlays;
  return "";
}

GenerateResult LevelGenerator::Generate(const LevelPlan& plan, int32_t jobs,
                                        const std::function<void(int32_t, int32_t)>& progress) {
  const int32_t count = static_cast<int32_t>(plan.levels.size());
  GenerateResult result;
  result.levels.resize(count);
  std::vector<std::string> errors(count);
  std::mutex lock;
  int32_t done = 0;
  Simulation::ParallelFor(count, jobs, [&](int32_t n) {
    errors[n] = Tune(plan, plan.levels[n], result.levels[n]);
    if (progress) {
      std::lock_guard<std::mutex> guard(lock);
      progress(++done, count);
    }
  });
  for (const std::string& e : errors)
    if (!e.empty()) result.error += (result.error.empty() ? "" : "\n") + e;
  return result;
}

}  // namespace pqlevels
