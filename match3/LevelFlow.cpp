/*
 * Plain arithmetic and checks on three fields and the level and game state it refers to. An
 * attempt begins with Start, spends its limit through CountMove, ApplyPenalty or TickSecond, and
 * is judged by CheckEndGame. That call latches gameFinished, so later calls return None until
 * Start, Reset or Continue clears it.
 */
#include "match3/LevelFlow.h"

#include <algorithm>

namespace pq {

int32_t LevelFlow::StarsFor(const Level& level, int32_t score) {
  // Tested from the top down, which needs ascending thresholds: with 100, 300 and 600, a score of
  // 500 fails score3, passes score2 and earns 2.
  if (score >= level.score3) return 3;
  if (score >= level.score2) return 2;
  if (score >= level.score1) return 1;
  return 0;
}

bool LevelFlow::GoalsComplete(const Level& level, const GameState& state) {
  for (const auto& goal : level.goals)
    if (goal && !goal->IsComplete(state)) return false;
  return true;
}

void LevelFlow::Start() {
  currentLimit = level_.limit;
  gameFinished = false;
  currentlyAwardingBoosters = false;
}

void LevelFlow::Reset() {
  gameFinished = false;
  currentlyAwardingBoosters = false;
}

void LevelFlow::CountMove() {
  if (currentlyAwardingBoosters || level_.limitType != LimitType::Moves) return;
  currentLimit = std::max(currentLimit - 1, 0);
}

void LevelFlow::ApplyPenalty() {
  if (currentlyAwardingBoosters || level_.penalty < 1) return;
  // A penalty of 5 with 3 left gives 0, not -2. CheckEndGame compares the limit with exactly 0, so
  // a negative value would never end the level.
  currentLimit = std::max(currentLimit - level_.penalty, 0);
}

bool LevelFlow::TickSecond() {
  if (currentLimit <= 0) return false;
  currentLimit -= 1;
  return true;
}

void LevelFlow::Continue(int32_t extraMoves, int32_t extraSeconds) {
  gameFinished = false;
  currentLimit = level_.limitType == LimitType::Moves ? extraMoves : extraSeconds;
}

LevelFlow::EndDecision LevelFlow::CheckEndGame() {
  if (currentlyAwardingBoosters || gameFinished) return EndDecision::None;
  const bool complete = GoalsComplete(level_, state_);
  if (currentLimit == 0) gameFinished = true;
  if (complete) {
    gameFinished = true;
    // With no moves left there is nothing to turn into boosters, so that case falls through to the
    // plain win.
    if (level_.limitType == LimitType::Moves && level_.awardBoostersWithRemainingMoves && currentLimit >= 1)
      return EndDecision::AwardBoosters;
    return EndDecision::Win;
  }
  return gameFinished ? EndDecision::OutOfLimit : EndDecision::None;
}

int32_t LevelFlow::PickAwardCell(const Board& board, engine::Random& random) {
  std::vector<int32_t> candidates;
  for (int32_t i = 0; i < board.size(); ++i) {
    const BoardTile& t = board.At(i);
    if (t.IsNone() || t.IsColorBlock()) candidates.push_back(i);
  }
  if (candidates.empty()) return -1;
  // Drawing among the candidates is the same distribution as drawing cells until one fits.
  return candidates[random.Range(0, static_cast<int32_t>(candidates.size()))];
}

int32_t LevelFlow::FirstBooster(const Board& board) {
  for (int32_t i = 0; i < board.size(); ++i)
    if (board.At(i).IsBooster()) return i;
  return -1;
}

}  // namespace pq
