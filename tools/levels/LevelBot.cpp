#include "tools/levels/LevelBot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Random.h"
#include "match3/Board.h"
#include "match3/GameState.h"
#include "match3/LevelFlow.h"

namespace pqlevels {

using pq::Board;
using pq::BoardEvents;
using pq::BoardTile;
using pq::LevelFlow;

std::optional<Player> ParsePlayer(std::string_view name) {
  if (name == "random") return Player::Random;
  if (name == "greedy") return Player::Greedy;
  if (name == "random-any") return Player::RandomAny;
  return std::nullopt;
}

std::string_view PlayerName(Player player) {
  switch (player) {
    case Player::Random:
      return "random";
    case Player::Greedy:
      return "greedy";
    case Player::RandomAny:
      return "random-any";
  }
  return "?";
}

namespace {

uint64_t SplitMix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// How much a goal is done, 0 to 1, so that goals of different sizes weigh the same.
double GoalShare(const pq::Goal& goal, const pq::GameState& state) {
  auto share = [](int32_t have, int32_t need) {
    if (need <= 0) return 1.0;
    return static_cast<double>(std::min(have, need)) / need;
  };
  if (auto* g = dynamic_cast<const pq::ReachScoreGoal*>(&goal)) return share(state.score, g->score);
  if (auto* g = dynamic_cast<const pq::CollectBlockGoal*>(&goal)) {
    const int32_t* n = state.collectedBlocks.Find(g->blockType);
    return share(n ? *n : 0, g->amount);
  }
  if (auto* g = dynamic_cast<const pq::CollectBlockerGoal*>(&goal)) {
    const int32_t* n = state.collectedBlockers.Find(g->blockerType);
    return share(n ? *n : 0, g->amount);
  }
  return 1.0;
}

// A candidate's worth, compared in this order.
struct Value {
  double progress = 0;  // summed goal shares gained
  int32_t descent = 0;  // rows the collectables on the board moved down
  int32_t depth = 0;    // on collectable and ice levels: the lowest row the move clears
  int32_t points = 0;
};

int Compare(const Value& a, const Value& b) {
  constexpr double kEps = 1e-9;
  if (a.progress > b.progress + kEps) return 1;
  if (a.progress < b.progress - kEps) return -1;
  if (a.descent != b.descent) return a.descent > b.descent ? 1 : -1;
  if (a.depth != b.depth) return a.depth > b.depth ? 1 : -1;
  if (a.points != b.points) return a.points > b.points ? 1 : -1;
  return 0;
}

// One play of one level.
class Game {
 public:
  Game(const pq::Level& level, const pq::GameConfiguration& config, const BotOptions& options, uint64_t seed)
      : level_(level),
        options_(options),
        random_(seed),
        trialRandom_(SplitMix(seed)),
        board_(level, config, state_, random_),
        trial_(level, config, trialState_, trialRandom_),
        flow_(level, state_) {}

  PlayResult Run(Player player) {
    Begin();
    const bool timed = level_.limitType == pq::LimitType::Time;
    if (timed) flow_.TickSecond();  // the countdown takes its first second at once

    PlayResult r;
    int32_t regenerationsInARow = 0;
    while (true) {
      if (r.taps >= options_.maxTaps) {
        r.stuck = true;
        break;
      }
      std::vector<int32_t> moves = Moves(player == Player::RandomAny);
      if (moves.empty()) {
        // The hint finds nothing and the board is recoloured.
        if (++regenerationsInARow > options_.maxRegenerationsInARow) {
          r.stuck = true;
          break;
        }
        if (!Advance(options_.secondsToRegenerate, timed)) break;
        bool dead = false;
        board_.FindRandomMatch(dead);
        if (!dead) {
          r.stuck = true;  // nothing to tap although the hint saw a group: cannot happen
          break;
        }
        board_.Regenerate(events_);
        ++r.regenerations;
        continue;
      }
      regenerationsInARow = 0;
      if (!Advance(options_.secondsPerTap, timed)) break;

      int32_t cell = Choose(player, moves);
      ++r.taps;
      events_.clear();
      Board::TapResult tap = board_.Tap(cell, events_);
      if (tap.outcome == Board::TapOutcome::Penalty) {
        ++r.penalties;
        flow_.ApplyPenalty();
        continue;
      }
      if (tap.outcome != Board::TapOutcome::Cleared) continue;
      state_.score += tap.points;
      flow_.CountMove();
      ++r.movesUsed;
      Settle(board_);
      if (options_.onMove) options_.onMove(board_, r.movesUsed);
      LevelFlow::EndDecision decision = flow_.CheckEndGame();
      if (decision == LevelFlow::EndDecision::AwardBoosters) {
        AwardBoosters(r);
        r.won = true;
        break;
      }
      if (decision == LevelFlow::EndDecision::Win) {
        r.won = true;
        break;
      }
      if (decision == LevelFlow::EndDecision::OutOfLimit) break;
    }
    r.score = state_.score;
    r.stars = r.won ? LevelFlow::StarsFor(level_, state_.score) : 0;
    r.secondsUsed = clock_;
    return r;
  }

  // The next tap on a board that shows `rows` and `ice` (letters of BoardSnapshot), or -1.
  int32_t ChooseOn(Player player, const std::vector<std::string>& rows, const std::vector<std::string>& ice,
                   int32_t score) {
    Begin();
    if (static_cast<int32_t>(rows.size()) != board_.height()) return -1;
    for (int32_t y = 0; y < board_.height(); ++y) {
      if (static_cast<int32_t>(rows[y].size()) != board_.width()) return -1;
      for (int32_t x = 0; x < board_.width(); ++x) {
        const int32_t i = board_.Index(x, y);
        std::optional<BoardTile> tile = FromLetter(rows[y][x], 1 + i);
        if (!tile) return -1;
        board_.tiles[i] = *tile;
        board_.ice[i] =
            y < static_cast<int32_t>(ice.size()) && x < static_cast<int32_t>(ice[y].size()) && ice[y][x] == '#';
      }
    }
    state_.score = score;
    std::vector<int32_t> moves = Moves(player == Player::RandomAny);
    return moves.empty() ? -1 : Choose(player, moves);
  }

 private:
  // A fresh attempt: the board laid out, the flow at its full limit.
  void Begin() {
    state_.Reset();
    board_.Build();
    trialState_.Reset();
    trial_.Build();  // only sizes the trial board; its cells are copied before each trial
    flow_.Start();
    playLow_ = board_.neededCollectables > 0;
    for (const auto& goal : level_.goals)
      if (dynamic_cast<const pq::CollectBlockerGoal*>(goal.get())) playLow_ = true;
  }

  static std::optional<BoardTile> FromLetter(char c, int32_t id) {
    BoardTile t;
    t.id = id;
    auto block = [&t](pq::BlockType type) {
      t.kind = BoardTile::Kind::Block;
      t.blockType = type;
      return t;
    };
    auto booster = [&t](pq::BoosterType type) {
      t.kind = BoardTile::Kind::Booster;
      t.boosterType = type;
      return t;
    };
    if (c >= '1' && c <= '6') return block(static_cast<pq::BlockType>(c - '1'));
    switch (c) {
      case '.':
        return block(pq::BlockType::Empty);
      case 'b':
        return block(pq::BlockType::Ball);
      case 's':
        return block(pq::BlockType::Stone);
      case 'c':
        return block(pq::BlockType::Collectable);
      case 'H':
        return booster(pq::BoosterType::HorizontalBomb);
      case 'V':
        return booster(pq::BoosterType::VerticalBomb);
      case 'D':
        return booster(pq::BoosterType::Dynamite);
      case 'X':
        return booster(pq::BoosterType::ColorBomb);
      case ' ':
        t.id = 0;
        return t;
      default:
        return std::nullopt;
    }
  }

  // Moves the bot's clock on; on a timed level every whole second is a countdown tick, and a
  // tick that finds no second left ends the level. False when the level ended.
  bool Advance(double seconds, bool timed) {
    clock_ += seconds;
    if (!timed) return true;
    while (nextTick_ <= clock_) {
      ++nextTick_;
      if (!flow_.TickSecond()) {
        flow_.CheckEndGame();
        return false;
      }
    }
    return true;
  }

  // Gravity and refill, then collectables leave, as long as any reach the bottom.
  void Settle(Board& board) {
    board.ApplyGravity(events_);
    while (board.CheckForCollectables(events_) > 0) board.ApplyGravity(events_);
  }

  // The cells the player may tap: one cell per group that has a block free of ice, and every
  // booster free of ice; with `anyCell` every colour block free of ice instead of the groups.
  // Groups are the orthogonally connected blocks of one colour, as the board clears them; the
  // flood fill here only lists them (the tap itself goes through the board). Each group also
  // gets a signature of its tiles, their ice and the tiles around them (0 for boosters).
  std::vector<int32_t> Moves(bool anyCell) {
    std::vector<int32_t> moves;
    signatures_.clear();
    const int32_t n = board_.size(), w = board_.width();
    seen_.assign(n, false);
    for (int32_t i = 0; i < n; ++i) {
      const BoardTile& t = board_.At(i);
      if (t.IsBooster()) {
        if (!board_.HasIce(i)) {
          moves.push_back(i);
          signatures_.push_back(0);
        }
        continue;
      }
      if (!t.IsColorBlock() || seen_[i]) continue;
      if (anyCell) {
        if (!board_.HasIce(i)) {
          moves.push_back(i);
          signatures_.push_back(0);
        }
        continue;
      }
      group_.assign(1, i);
      seen_[i] = true;
      uint64_t signature = 0x51ed270b27c0ffeeull;
      for (size_t k = 0; k < group_.size(); ++k) {
        const int32_t c = group_[k], x = c % w;
        signature = Mix(signature, c, board_.At(c).id, board_.HasIce(c));
        const int32_t around[4] = {c - w, c + w, x > 0 ? c - 1 : -1, x < w - 1 ? c + 1 : -1};
        for (int32_t m : around) {
          if (m < 0 || m >= n) continue;
          signature = Mix(signature, m, board_.At(m).id, false);
          if (seen_[m] || !board_.At(m).IsBlock(t.blockType)) continue;
          seen_[m] = true;
          group_.push_back(m);
        }
      }
      if (group_.size() < 2) continue;
      for (int32_t c : group_)
        if (!board_.HasIce(c)) {
          moves.push_back(c);
          signatures_.push_back(signature | 1);  // never 0
          break;
        }
    }
    return moves;
  }

  static uint64_t Mix(uint64_t h, int32_t cell, int32_t id, bool iced) {
    uint64_t v = (static_cast<uint64_t>(static_cast<uint32_t>(cell)) << 33) ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 1) ^ (iced ? 1u : 0u);
    return SplitMix(h ^ v);
  }

  int32_t Choose(Player player, const std::vector<int32_t>& moves) {
    const int count = static_cast<int>(moves.size());
    if (player != Player::Greedy) return moves[random_.Range(0, count)];
    std::vector<int32_t> best;
    Value bestValue;
    for (size_t k = 0; k < moves.size(); ++k) {
      const int32_t m = moves[k];
      Value v = Evaluate(m, signatures_[k]);
      int c = best.empty() ? 1 : Compare(v, bestValue);
      if (c > 0) {
        best.assign(1, m);
        bestValue = v;
      } else if (c == 0) {
        best.push_back(m);
      }
    }
    return best[random_.Range(0, static_cast<int>(best.size()))];
  }

  // What a group tap gains, kept by the group's signature: the same tiles in the same cells
  // with the same tiles around them give the same result, whatever else changed on the board.
  struct Outcome {
    int32_t points = 0;
    int32_t depth = 0;
    std::array<int32_t, 11> blocks{};  // destroyed, by BlockType
    int32_t ice = 0;
  };

  // Plays the tap on a copy of the board (with its own random source) and measures it.
  Value Evaluate(int32_t cell, uint64_t signature) {
    // Only collectables need the board settled to see what a move is worth: they leave after
    // the fall. Everything else a move gains is counted by the tap itself, so such taps can be
    // remembered.
    const bool settle = board_.neededCollectables > 0;
    const bool cacheable = signature != 0 && !settle;
    Outcome outcome;
    auto known = cacheable ? outcomes_.find(signature) : outcomes_.end();
    if (known != outcomes_.end()) {
      outcome = known->second;
      trialState_ = state_;
      trialState_.score += outcome.points;
      for (size_t t = 0; t < outcome.blocks.size(); ++t)
        if (outcome.blocks[t]) trialState_.collectedBlocks[static_cast<pq::BlockType>(t)] += outcome.blocks[t];
      trialState_.collectedBlockers[pq::BlockerType::Ice] += outcome.ice;
    } else {
      trial_.tiles = board_.tiles;
      trial_.ice = board_.ice;
      trial_.generatedCollectables = board_.generatedCollectables;
      trial_.neededCollectables = board_.neededCollectables;
      trial_.awardingBoosters = false;
      trialState_ = state_;
      events_.clear();
      Board::TapResult tap = trial_.Tap(cell, events_);
      trialState_.score += tap.points;
      outcome.points = tap.points;
      // Clearing low stirs the bottom rows, which only change when something in them clears:
      // a collectable waits there for the tile under it, ice for a partner.
      for (const pq::BoardEvent& e : events_)
        if (e.type == pq::BoardEvent::Type::Destroyed)
          outcome.depth = std::max(outcome.depth, e.index / trial_.width() + 1);
      if (settle) Settle(trial_);
      if (cacheable) {
        for (size_t t = 0; t < outcome.blocks.size(); ++t) {
          auto type = static_cast<pq::BlockType>(t);
          outcome.blocks[t] = trialState_.collectedBlocks.At(type) - state_.collectedBlocks.At(type);
        }
        outcome.ice =
            trialState_.collectedBlockers.At(pq::BlockerType::Ice) - state_.collectedBlockers.At(pq::BlockerType::Ice);
        outcomes_.emplace(signature, outcome);
      }
    }

    Value v;
    v.points = outcome.points;
    if (playLow_) v.depth = outcome.depth;
    for (const auto& goal : level_.goals)
      if (goal) v.progress += GoalShare(*goal, trialState_) - GoalShare(*goal, state_);
    if (settle) {
      // Collectables still on the board after the trial: how far each came down.
      for (int32_t i = 0; i < board_.size(); ++i) {
        const BoardTile& before = board_.At(i);
        if (!before.IsBlock(pq::BlockType::Collectable)) continue;
        for (int32_t j = i; j < trial_.size(); j += trial_.width())
          if (trial_.At(j).IsBlock(pq::BlockType::Collectable) && trial_.At(j).id == before.id)
            v.descent += (j - i) / trial_.width();
      }
    }
    return v;
  }

  // Moves left become boosters of the level's kind in random cells, then every booster on
  // the board fires in board order, one at a time, without chains.
  void AwardBoosters(PlayResult& r) {
    flow_.currentlyAwardingBoosters = true;
    board_.awardingBoosters = true;
    while (flow_.currentLimit >= 1) {
      int32_t cell = LevelFlow::PickAwardCell(board_, random_);
      if (cell < 0) break;
      events_.clear();
      board_.CreateBooster(level_.awardedBoosterType, cell, events_);
      flow_.currentLimit -= 1;
      ++r.awardedBoosters;
    }
    for (int32_t guard = 0; guard < board_.size() * 4; ++guard) {
      int32_t cell = LevelFlow::FirstBooster(board_);
      if (cell < 0) break;
      events_.clear();
      Board::TapResult fired = board_.DestroyBooster(cell, events_);
      state_.score += fired.points;
      r.awardPoints += fired.points;
      Settle(board_);
    }
  }

  const pq::Level& level_;
  const BotOptions& options_;
  engine::Random random_;
  engine::Random trialRandom_;
  pq::GameState state_;
  pq::GameState trialState_;
  Board board_;
  Board trial_;
  LevelFlow flow_;
  BoardEvents events_;
  std::vector<bool> seen_;
  std::vector<int32_t> group_;
  std::vector<uint64_t> signatures_;  // of the current moves
  std::unordered_map<uint64_t, Outcome> outcomes_;
  bool playLow_ = false;
  double clock_ = 0;
  int64_t nextTick_ = 1;
};

}  // namespace

LevelBot::LevelBot(pq::Level level, pq::GameConfiguration config, BotOptions options)
    : level_(std::move(level)), config_(std::move(config)), options_(options) {}

PlayResult LevelBot::Play(Player player, uint64_t seed) const {
  if (!level_.Validate().empty()) {
    PlayResult r;
    r.stuck = true;
    return r;
  }
  Game game(level_, config_, options_, seed);
  return game.Run(player);
}

int32_t LevelBot::ChooseMove(Player player, const std::vector<std::string>& rows, const std::vector<std::string>& ice,
                             int32_t score, uint64_t seed) const {
  if (!level_.Validate().empty()) return -1;
  Game game(level_, config_, options_, seed);
  return game.ChooseOn(player, rows, ice, score);
}

uint64_t LevelBot::PlaySeed(uint64_t baseSeed, int32_t levelId, int32_t playIndex, Player player) {
  uint64_t h = SplitMix(baseSeed);
  h = SplitMix(h ^ static_cast<uint64_t>(static_cast<uint32_t>(levelId)));
  h = SplitMix(h ^ (static_cast<uint64_t>(static_cast<uint32_t>(playIndex)) << 20));
  return SplitMix(h ^ (static_cast<uint64_t>(player) << 40));
}

}  // namespace pqlevels
