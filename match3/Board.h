// Board: the state and rules of the match-3 board without any drawing. It holds what every
// cell contains and the ice covers, and resolves taps (group clears, penalties, boosters with
// their combos and chains), gravity, refill, collectables leaving, hints and regeneration.
// Every change is reported, in order, as a BoardEvent so that the scene can animate it; the
// board itself is always up to date at once (a tap during a fall sees the settled contents).
//
// Lifetime: the board refers to the level, configuration, game state and random source it is
// given; they must outlive it (the scene owns all of them). Random draws go through that
// source only, so a run with a fixed seed repeats exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "match3/GameConfiguration.h"
#include "match3/GameState.h"
#include "match3/Level.h"
#include "match3/TileTypes.h"

namespace pq {

enum class Direction : int32_t { Horizontal = 0, Vertical = 1 };
enum class ComboType : int32_t { None = 0, Matching = 1, NonMatching = 2 };

// What one cell holds.
struct BoardTile {
  enum class Kind : uint8_t { None, Block, Booster };
  Kind kind = Kind::None;
  BlockType blockType = BlockType::Empty;                 // Kind::Block
  BoosterType boosterType = BoosterType::HorizontalBomb;  // Kind::Booster
  int32_t id = 0;                                         // unique for every tile put on this board; 0 for no tile

  bool IsNone() const { return kind == Kind::None; }
  bool IsBlock() const { return kind == Kind::Block; }
  bool IsBlock(BlockType t) const { return kind == Kind::Block && blockType == t; }
  bool IsColorBlock() const { return kind == Kind::Block && IsColorType(blockType); }
  bool IsBooster() const { return kind == Kind::Booster; }
  bool IsBooster(BoosterType t) const { return kind == Kind::Booster && boosterType == t; }
  bool IsBomb() const { return IsBooster(BoosterType::HorizontalBomb) || IsBooster(BoosterType::VerticalBomb); }
  Direction bombDirection() const {
    return boosterType == BoosterType::VerticalBomb ? Direction::Vertical : Direction::Horizontal;
  }
};

struct BoardEvent {
  enum class Type {
    Destroyed,       // the tile at `index` was destroyed (effect; sound unless !playSound)
    IceBroken,       // the ice over `index` broke
    Removed,         // the tile at `index` was taken away without effect (a booster replaces it)
    BoosterCreated,  // a booster was put into `index` (spawn effect)
    BoosterFired,    // the booster at `index` fired (`combo` says which effect)
    Moved,           // the tile at `from` fell to `index`
    Spawned,         // a new tile fills `index`, starting `drop` cells above the column's top cell
    Collected,       // the collectable at `index` left the board
    Replaced,        // regeneration put a new tile into `index` in place of the old one
    ColumnSorted,    // refilled column `index`: its first `drop` rows were given new draw orders
  };
  Type type = Type::Destroyed;
  int32_t index = -1;
  int32_t from = -1;
  int32_t drop = 0;
  BoardTile tile;  // the tile concerned (the new one for BoosterCreated, Spawned, Replaced)
  bool playSound = true;
  ComboType combo = ComboType::None;
};

using BoardEvents = std::vector<BoardEvent>;

class Board {
 public:
  Board(const Level& level, const GameConfiguration& config, GameState& state, engine::Random& random);

  // Fills every cell from the level, row by row from the top (random cells draw their colour
  // in that order), places the ice, and counts collectables placed and needed.
  // Returns "" or why the level cannot be laid out (see Level::Validate).
  std::string Build();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t size() const { return width_ * height_; }
  int32_t Index(int32_t x, int32_t y) const { return x + y * width_; }
  bool IsValidTile(int32_t x, int32_t y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
  const BoardTile& At(int32_t index) const { return tiles[index]; }
  const BoardTile& At(int32_t x, int32_t y) const { return tiles[Index(x, y)]; }
  bool HasIce(int32_t index) const { return ice[index]; }

  // --- taps ---
  enum class TapOutcome { Ignored, Penalty, Cleared };
  struct TapResult {
    TapOutcome outcome = TapOutcome::Ignored;
    int32_t points = 0;
    int32_t groupSize = 0;  // blocks of the cleared group (0 for a booster)
  };
  // A tap on a cell: ignored on an empty or iced cell; a booster fires; a block clears its
  // group, or is a lone block (Penalty: nothing changes).
  TapResult Tap(int32_t index, BoardEvents& out);
  // Clears the group of the block at `index` and leaves a booster by its size.
  TapResult DestroyBlock(int32_t index, BoardEvents& out);
  // Fires the booster at `index` and every booster it reaches (no chains while awarding).
  TapResult DestroyBooster(int32_t index, BoardEvents& out);

  // The orthogonally connected blocks of the same type as the one at `index`, flood-filled
  // in the neighbour order above, below, left, right; empty when it has no equal neighbour.
  std::vector<int32_t> GetMatches(int32_t index) const;
  void GetMatches(int32_t index, std::vector<int32_t>& matched) const;

  // One tile destroyed (counted, scored); returns its points.
  int32_t DestroyTileEntity(int32_t index, bool playSound, BoardEvents& out);
  int32_t DestroyIce(int32_t index, BoardEvents& out);
  // Balls and stones next to `index` are destroyed; returns their points.
  int32_t DestroyConnectedStones(int32_t index, BoardEvents& out);

  // The booster a group of `groupSize` leaves in `index`, if any (ties drawn at random).
  void CreateBooster(int32_t groupSize, int32_t index, BoardEvents& out);
  // Puts a booster of `type` into `index`; a tile already there is removed first (booster
  // mode, the end-of-level award).
  void CreateBooster(BoosterType type, int32_t index, BoardEvents& out);

  // The cells the booster at `index` destroys (itself included) and its combo. A colour bomb
  // without a combo draws its colour (kept in lastColorBombColor).
  std::vector<int32_t> Resolve(int32_t index, ComboType* combo = nullptr);

  // Compaction (tiles fall into empty cells, through holes, never past stones), then refill
  // from above with new blocks.
  void ApplyGravity(BoardEvents& out);
  // A new tile for a refill: a collectable while more are needed (by chance), else a colour.
  BoardTile CreateNewBlock();
  // Takes the collectables that are the lowest tile of their column off the board; returns
  // how many left.
  int32_t CheckForCollectables(BoardEvents& out);

  // The hint search: up to 99 random non-empty cells are probed for a group with a block that
  // is not under ice. `dead` becomes true when nothing was found (the board is regenerated).
  std::vector<int32_t> FindRandomMatch(bool& dead);
  // Every colour block is replaced in place by a new block (column by column, top to bottom).
  void Regenerate(BoardEvents& out);

  // During the end-of-level award boosters fire one by one without chain reactions.
  bool awardingBoosters = false;
  int32_t generatedCollectables = 0;  // collectables put on the board so far
  int32_t neededCollectables = 0;     // collectables the goals ask for

  std::vector<BoardTile> tiles;  // index x + y × width
  std::vector<bool> ice;
  int32_t lastColorBombColor = -1;  // block type the last colour bomb drew, -1 before any

  static constexpr int kMaxHintProbes = 99;

 private:
  BoardTile NewBlock(BlockType type);
  BoardTile NewBooster(BoosterType type);
  BoardTile RandomColorBlock();
  // Appends the tile at (x, y) unless it is outside, empty, a hole, a collectable or already there.
  void AddTile(std::vector<int32_t>& cells, int32_t x, int32_t y) const;
  std::vector<int32_t> ResolveBomb(int32_t index, ComboType& combo) const;
  std::vector<int32_t> ResolveDynamite(int32_t index, ComboType& combo) const;
  std::vector<int32_t> ResolveColorBomb(int32_t index, ComboType& combo);
  void DestroyBoosterRecursive(int32_t index, std::vector<int32_t>& toDestroy, std::vector<int32_t>& used,
                               BoardEvents& out);
  // Up to four cells; iterates like a container.
  struct NeighbourList {
    int32_t cells[4] = {};
    int32_t count = 0;
    const int32_t* begin() const { return cells; }
    const int32_t* end() const { return cells + count; }
  };
  // The neighbours inside the board, above, below, left, right (no allocation: the flood fill
  // and the stone checks ask for them on every cell they visit).
  NeighbourList Neighbours(int32_t index) const;
  int32_t ScoreOf(const BoardTile& tile) const;

  const Level& level_;
  const GameConfiguration& config_;
  GameState& state_;
  engine::Random& random_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t nextId_ = 1;
};

}  // namespace pq
