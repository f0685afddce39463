/*
 * Drives a level through the board, the flow, the game state and one seeded random source, which
 * have to move in step. Restart must come first, since the constructor makes a board without
 * laying it out. After that a Tap saves a snapshot, lets the board act, then scores, counts the
 * move, settles the falling tiles and asks Decide whether the play is over. StepBack puts all the
 * saved pieces back together, so a replayed tap draws the same random numbers.
 */
#include "tools/editor/EditorPlay.h"

namespace pqeditor {

EditorPlay::EditorPlay(const pq::Level& level, const pq::GameConfiguration& config, uint64_t seed)
    : level_(level), config_(config), seed_(seed), random_(seed), flow_(level, state_) {
  board_ = std::make_unique<pq::Board>(level_, config_, state_, random_);
}

std::string EditorPlay::Restart() {
  snapshots_.clear();
  // Seeded before Build draws from it, so each restart gives the same layout.
  random_.Seed(seed_);
  state_.Reset();
  flow_.Reset();
  outcome_ = Outcome::Playing;
  regenerated_ = false;
  board_ = std::make_unique<pq::Board>(level_, config_, state_, random_);
  std::string why = board_->Build();
  flow_.Start();
  // The countdown of a timed level takes its first second at once, as the game's does.
  if (why.empty() && level_.limitType == pq::LimitType::Time) flow_.TickSecond();
  return why;
}

void EditorPlay::Keep() {
  Snapshot s;
  s.board = std::make_unique<pq::Board>(*board_);
  s.state = state_;
  s.random = random_;
  s.limit = flow_.currentLimit;
  s.finished = flow_.gameFinished;
  s.outcome = outcome_;
  snapshots_.push_back(std::move(s));
}

bool EditorPlay::StepBack() {
  if (snapshots_.empty()) return false;
  Snapshot& s = snapshots_.back();
  state_ = s.state;
  random_ = s.random;
  board_ = std::move(s.board);
  flow_.currentLimit = s.limit;
  flow_.gameFinished = s.finished;
  // Neither award flag is in the snapshot: AwardBoosters clears both before it returns, so between
  // taps they are false.
  flow_.currentlyAwardingBoosters = false;
  board_->awardingBoosters = false;
  outcome_ = s.outcome;
  regenerated_ = false;
  // Last, because `s` refers to the element this removes.
  snapshots_.pop_back();
  return true;
}

int32_t EditorPlay::stars() const {
  return outcome_ == Outcome::Won ? pq::LevelFlow::StarsFor(level_, state_.score) : 0;
}

void EditorPlay::Settle(pq::BoardEvents& events) {
  board_->ApplyGravity(events);
  while (board_->CheckForCollectables(events) > 0) board_->ApplyGravity(events);
}

pq::Board::TapResult EditorPlay::Tap(int32_t index, pq::BoardEvents& events) {
  if (outcome_ != Outcome::Playing || index < 0 || index >= board_->size()) return {};
  Keep();
  regenerated_ = false;
  pq::Board::TapResult tap = board_->Tap(index, events);
  if (tap.outcome == pq::Board::TapOutcome::Ignored) {
    snapshots_.pop_back();  // nothing happened: nothing to take back
    return tap;
  }
  // A penalty clears nothing, so there is no move to count and nothing to settle; the end is
  // checked only once the limit is used up.
  if (tap.outcome == pq::Board::TapOutcome::Penalty) {
    flow_.ApplyPenalty();
    if (flow_.currentLimit <= 0) Decide(events);
    return tap;
  }
  state_.score += tap.points;
  flow_.CountMove();
  Settle(events);
  Decide(events);
  if (outcome_ == Outcome::Playing) {
    // The game shows a hint after a while; a board without one is recoloured.
    bool dead = false;
    board_->FindRandomMatch(dead);
    if (dead) {
      board_->Regenerate(events);
      regenerated_ = true;
    }
  }
  return tap;
}

void EditorPlay::TickSecond() {
  // Seconds keep no snapshot: StepBack returns to the limit before the last tap, giving back the
  // seconds since.
  if (outcome_ != Outcome::Playing || level_.limitType != pq::LimitType::Time) return;
  if (!flow_.TickSecond()) {
    pq::BoardEvents events;
    Decide(events);
  }
}

void EditorPlay::Decide(pq::BoardEvents& events) {
  switch (flow_.CheckEndGame()) {
    case pq::LevelFlow::EndDecision::AwardBoosters:
      AwardBoosters(events);
      outcome_ = Outcome::Won;
      break;
    case pq::LevelFlow::EndDecision::Win:
      outcome_ = Outcome::Won;
      break;
    case pq::LevelFlow::EndDecision::OutOfLimit:
      outcome_ = Outcome::Lost;  // the editor offers no continuation
      break;
    case pq::LevelFlow::EndDecision::None:
      if (flow_.gameFinished) outcome_ = pq::LevelFlow::GoalsComplete(level_, state_) ? Outcome::Won : Outcome::Lost;
      break;
  }
}

void EditorPlay::AwardBoosters(pq::BoardEvents& events) {
  flow_.currentlyAwardingBoosters = true;
  board_->awardingBoosters = true;
  // One booster per unit of limit: with 3 left and cells to take them, three are placed and the
  // limit ends at 0. Without a cell the rest stays.
  while (flow_.currentLimit >= 1) {
    int32_t cell = pq::LevelFlow::PickAwardCell(*board_, random_);
    if (cell < 0) break;
    board_->CreateBooster(level_.awardedBoosterType, cell, events);
    flow_.currentLimit -= 1;
  }
  // Firing can go on through boosters set off later, so the rounds are capped: 81 cells allow 324.
  // Settling after each one means the next search sees the fallen board.
  for (int32_t guard = 0; guard < board_->size() * 4; ++guard) {
    int32_t cell = pq::LevelFlow::FirstBooster(*board_);
    if (cell < 0) break;
    state_.score += board_->DestroyBooster(cell, events).points;
    Settle(events);
  }
  flow_.currentlyAwardingBoosters = false;
  board_->awardingBoosters = false;
}

}  // namespace pqeditor
