// EditorPlay: a play of the edited level inside the editor, by the game's own board and level
// rules (match3 Board and LevelFlow, applied as the match-3 scene applies them: a clear counts
// a move, the board falls and refills, collectables leave, the flow decides the end; a won
// moves level turns its moves left into boosters that all fire). No server, no popups: the
// result shows in the editor. Every tap keeps a snapshot first, so StepBack takes the last
// tap back exactly, draws of the random source included; Restart lays the board out again
// from the play's seed.
//
// Lifetime: refers to the level and configuration it is given; they must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "match3/Board.h"
#include "match3/GameConfiguration.h"
#include "match3/GameState.h"
#include "match3/Level.h"
#include "match3/LevelFlow.h"

namespace pqeditor {

class EditorPlay {
 public:
  enum class Outcome { Playing, Won, Lost };

  EditorPlay(const pq::Level& level, const pq::GameConfiguration& config, uint64_t seed);

  // Lays the board out from the seed and starts the limit; "" or why the level cannot be laid out.
  std::string Restart();
  // One tap on cell `index`; `events` gets what the board did, for the view. Ignored once the
  // play has ended.
  pq::Board::TapResult Tap(int32_t index, pq::BoardEvents& events);
  // One second of a timed level passed.
  void TickSecond();
  // Takes the last tap (or second) back; false when there is nothing to take back.
  bool StepBack();

  const pq::Board& board() const { return *board_; }
  const pq::LevelFlow& flow() const { return flow_; }
  const pq::GameState& state() const { return state_; }
  Outcome outcome() const { return outcome_; }
  int32_t stars() const;
  size_t taps() const { return snapshots_.size(); }
  bool regenerated() const { return regenerated_; }  // the last tap left no group: the board was recoloured

 private:
  struct Snapshot {
    std::unique_ptr<pq::Board> board;
    pq::GameState state;
    engine::Random random;
    int32_t limit = 0;
    bool finished = false;
    Outcome outcome = Outcome::Playing;
  };
  void Settle(pq::BoardEvents& events);
  void AwardBoosters(pq::BoardEvents& events);
  void Decide(pq::BoardEvents& events);
  void Keep();

  const pq::Level& level_;
  const pq::GameConfiguration& config_;
  uint64_t seed_;
  engine::Random random_;
  pq::GameState state_;
  std::unique_ptr<pq::Board> board_;
  pq::LevelFlow flow_;
  Outcome outcome_ = Outcome::Playing;
  bool regenerated_ = false;
  std::vector<Snapshot> snapshots_;
};

}  // namespace pqeditor
