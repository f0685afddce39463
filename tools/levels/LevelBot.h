// LevelBot: plays one level headless through the game's own board and level-flow rules
// (match3/Board, match3/LevelFlow), with no scene objects and no frame loop, so that level
// difficulty can be measured in bulk. Every play draws from its own seeded random source, so
// a play repeats exactly from (level, player, seed).
//
// Timed levels use a simple clock: each tap costs `secondsPerTap` of level time (the player's
// look, the tap and the settle), and a board without a move costs the hint delay plus the
// regeneration (7 s) before it is recoloured. Moves levels keep the same clock only for the
// report. The bot never buys a continuation and never places a purchased booster.
//
// Lifetime: a LevelBot keeps its own copies of the level and configuration.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match3/GameConfiguration.h"
#include "match3/Level.h"

namespace pq {
class Board;
}

namespace pqlevels {

enum class Player {
  Random,     // uniform among the valid moves (groups with a block free of ice, boosters)
  Greedy,     // the move with the best immediate value: goal progress, then points
  RandomAny,  // uniform among every tappable cell, lone blocks (and their penalty) included
};

std::optional<Player> ParsePlayer(std::string_view name);
std::string_view PlayerName(Player player);

struct BotOptions {
  double secondsPerTap = 1.5;           // level time one tap costs on a timed level
  double secondsToRegenerate = 7;       // hint delay (5 s) plus the regeneration (2 s)
  int32_t maxTaps = 2000;               // a play that gets this far is given up as lost
  int32_t maxRegenerationsInARow = 25;  // a board that never offers a move is lost
  // Called after every settled clearing move with the board and the moves made so far
  // (for looking into a level's plays).
  std::function<void(const pq::Board& board, int32_t movesUsed)> onMove;
};

struct PlayResult {
  bool won = false;
  bool stuck = false;     // gave up: no move even after regenerating, or too many taps
  int32_t score = 0;      // final score, the award of boosters included
  int32_t stars = 0;      // LevelFlow stars of a won play, 0 for a lost one
  int32_t movesUsed = 0;  // clearing taps (the moves a moves level counts)
  int32_t taps = 0;       // every tap, lone blocks included
  int32_t penalties = 0;
  double secondsUsed = 0;  // level time on the bot's clock
  int32_t regenerations = 0;
  int32_t awardedBoosters = 0;  // moves left turned into boosters at the end
  int32_t awardPoints = 0;      // points those boosters made when they fired
};

class LevelBot {
 public:
  LevelBot(pq::Level level, pq::GameConfiguration config, BotOptions options = {});

  // Plays the level once to its end (win, limit reached, or given up).
  PlayResult Play(Player player, uint64_t seed) const;

  // The cell `player` would tap next on a live board given as rows of letters from the top
  // ("1"-"6" colours, "." hole, "b" ball, "s" stone, "c" collectable, "H" "V" "D" "X"
  // boosters, " " no tile) with "#" marking ice, or -1 when there is no move or the rows do
  // not fit the level. This is how the bot plays the real game through its automation channel.
  int32_t ChooseMove(Player player, const std::vector<std::string>& rows, const std::vector<std::string>& ice,
                     int32_t score, uint64_t seed) const;

  // The seed of play `playIndex` of a level for one player under a base seed.
  static uint64_t PlaySeed(uint64_t baseSeed, int32_t levelId, int32_t playIndex, Player player);

  const pq::Level& level() const { return level_; }
  const BotOptions& options() const { return options_; }

 private:
  pq::Level level_;
  pq::GameConfiguration config_;
  BotOptions options_;
};

}  // namespace pqlevels
