/*
 * Works out what a tap, a fall or a regeneration does to the cells, writing the result into
 * `tiles` and `ice` at once and appending events that tell it in the same order. A tap leaves
 * empty cells behind; ApplyGravity closes and refills them, and CheckForCollectables takes out
 * collectables that have reached the bottom. Build must succeed before the other calls, as it sets
 * the dimensions and sizes both arrays. Row 0 is the top, so falling means a growing y.
 */
#include "match3/Board.h"

#include <algorithm>
#include <climits>

namespace pq {

namespace {

bool Contains(const std::vector<int32_t>& list, int32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

Board::Board(const Level& level, const GameConfiguration& config, GameState& state, engine::Random& random)
    : level_(level), config_(config), state_(state), random_(random) {}

std::string Board::Build() {
  // Validation comes before anything is changed, so a refused level leaves the board as it was.
  // The ice loop below dereferences every level cell and depends on this check.
  if (std::string why = level_.Validate(); !why.empty()) return why;
  width_ = level_.width;
  height_ = level_.height;
  tiles.assign(size(), BoardTile{});
  ice.assign(size(), false);
  generatedCollectables = 0;
  neededCollectables = level_.NeededCollectables();
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      const LevelTile* cell = level_.tiles[Index(x, y)].get();
      BoardTile& tile = tiles[Index(x, y)];
      if (auto* block = dynamic_cast<const BlockTile*>(cell)) {
        // RandomBlock is only a placeholder in the level: a drawn colour takes its place, so the
        // board holds a concrete type.
        tile = block->type == BlockType::RandomBlock ? RandomColorBlock() : NewBlock(block->type);
        // Collectables laid out by the level count against the needed number too, so refills add
        // only the remainder.
        if (block->type == BlockType::Collectable) ++generatedCollectables;
      } else if (auto* booster = dynamic_cast<const BoosterTile*>(cell)) {
        tile = NewBooster(booster->type);
      }
    }
  }
  for (int32_t i = 0; i < size(); ++i) ice[i] = level_.tiles[i]->blockerType == BlockerType::Ice;
  return "";
}

BoardTile Board::NewBlock(BlockType type) {
  BoardTile t;
  t.kind = BoardTile::Kind::Block;
  t.blockType = type;
  t.id = nextId_++;
  return t;
}

BoardTile Board::NewBooster(BoosterType type) {
  BoardTile t;
  t.kind = BoardTile::Kind::Booster;
  t.boosterType = type;
  t.id = nextId_++;
  return t;
}

BoardTile Board::RandomColorBlock() {
  const auto& colors = level_.availableColors;
  if (colors.empty()) return {};  // nothing to draw: the cell stays empty
  // Indexing like this relies on Range not returning its upper bound.
  ColorBlockType c = colors[random_.Range(0, static_cast<int>(colors.size()))];
  return NewBlock(BlockOfColor(c));
}

Board::NeighbourList Board::Neighbours(int32_t index) const {
  int32_t x = index % width_, y = index / width_;
  NeighbourList out;
  const int32_t dx[] = {0, 0, -1, 1};
  const int32_t dy[] = {-1, 1, 0, 0};
  // Coordinates are tested rather than index ± 1, so the end of one row is not joined to the start
  // of the next. With width 5, index 7 is (2, 1) and its neighbours are 2, 12, 6 and 8, if the
  // board has at least three rows.
  for (int k = 0; k < 4; ++k)
    if (IsValidTile(x + dx[k], y + dy[k])) out.cells[out.count++] = Index(x + dx[k], y + dy[k]);
  return out;
}

int32_t Board::ScoreOf(const BoardTile& tile) const {
  if (tile.IsBlock()) return config_.GetBlockScore(tile.blockType);
  if (tile.IsBooster()) return config_.GetBoosterScore(tile.boosterType);
  return config_.defaultTileScore;
}

// ---- taps -------------------------------------------------------------------------------

Board::TapResult Board::Tap(int32_t index, BoardEvents& out) {
  // The default result means Ignored with no points, and no event is written.
  if (index < 0 || index >= size() || tiles[index].IsNone() || ice[index]) return {};
  if (tiles[index].IsBooster()) return DestroyBooster(index, out);
  return DestroyBlock(index, out);
}

std::vector<int32_t> Board::GetMatches(int32_t index) const {
  std::vector<int32_t> matched;
  GetMatches(index, matched);
  return matched;
}

// `matched` is both the result and the visited set, which is what ends the recursion. The
// equal-neighbour test matters for the first cell, where it leaves the list empty for a lone
// block; cells reached by recursion pass it because they came from an equal neighbour. Recursion
// can go as deep as the group is large.
void Board::GetMatches(int32_t index, std::vector<int32_t>& matched) const {
  const BoardTile& tile = tiles[index];
  if (!tile.IsBlock()) return;
  const NeighbourList around = Neighbours(index);
  bool hasEqual =
      std::any_of(around.begin(), around.end(), [&](int32_t n) { return tiles[n].IsBlock(tile.blockType); });
  if (!hasEqual) return;
  if (!Contains(matched, index)) matched.push_back(index);
  for (int32_t n : around)
    if (tiles[n].IsBlock(tile.blockType) && !Contains(matched, n)) GetMatches(n, matched);
}

Board::TapResult Board::DestroyBlock(int32_t index, BoardEvents& out) {
  if (!tiles[index].IsBlock()) return {};
  // The group is collected in full before anything is destroyed, since the search compares tiles
  // that the loop then empties.
  std::vector<int32_t> matched = GetMatches(index);
  if (matched.empty()) return {TapOutcome::Penalty, 0, 0};
  int32_t points = 0;
  for (int32_t i : matched) {
    // Ice goes first, so that its event still carries the tile beneath it. A stone touching two
    // blocks of the group scores once, because its cell is already empty at the second visit.
    if (ice[i]) points += DestroyIce(i, out);
    points += DestroyConnectedStones(i, out);
    points += DestroyTileEntity(i, true, out);
  }
  CreateBooster(static_cast<int32_t>(matched.size()), index, out);
  return {TapOutcome::Cleared, points, static_cast<int32_t>(matched.size())};
}

int32_t Board::DestroyTileEntity(int32_t index, bool playSound, BoardEvents& out) {
  // A copy, because the cell is cleared before the points are returned. An empty cell gives 0 and
  // no event, so destroying a cell twice does not count it twice.
  BoardTile tile = tiles[index];
  if (tile.IsNone()) return 0;
  if (tile.IsBlock()) state_.collectedBlocks[tile.blockType] += 1;
  int32_t points = ScoreOf(tile);
  BoardEvent e;
  e.type = BoardEvent::Type::Destroyed;
  e.index = index;
  e.tile = tile;
  e.playSound = playSound;
  out.push_back(e);
  tiles[index] = {};
  return points;
}

int32_t Board::DestroyIce(int32_t index, BoardEvents& out) {
  if (!ice[index]) return 0;
  int32_t points = config_.GetBlockerScore(BlockerType::Ice);
  ice[index] = false;
  state_.collectedBlockers[BlockerType::Ice] += 1;
  BoardEvent e;
  e.type = BoardEvent::Type::IceBroken;
  e.index = index;
  e.tile = tiles[index];
  out.push_back(e);
  return points;
}

int32_t Board::DestroyConnectedStones(int32_t index, BoardEvents& out) {
  int32_t points = 0;
  for (int32_t n : Neighbours(index))
    if (tiles[n].IsBlock(BlockType::Ball) || tiles[n].IsBlock(BlockType::Stone))
      points += DestroyTileEntity(n, true, out);
  return points;
}

void Board::CreateBooster(int32_t groupSize, int32_t index, BoardEvents& out) {
  // The highest threshold within the group size wins, and INT_MIN marks that none was reached. If
  // three boosters needed 5, 5 and 8 blocks, a group of 6 would draw between the first two and a
  // group of 4 would leave nothing.
  int32_t best = INT_MIN;
  for (const auto& [type, needed] : config_.boosterNeededMatches)
    if (needed <= groupSize) best = std::max(best, needed);
  if (best == INT_MIN) return;
  std::vector<BoosterType> ties;
  for (const auto& [type, needed] : config_.boosterNeededMatches)
    if (needed == best) ties.push_back(type);
  CreateBooster(ties[random_.Range(0, static_cast<int>(ties.size()))], index, out);
}

void Board::CreateBooster(BoosterType type, int32_t index, BoardEvents& out) {
  // The displaced tile earns no points and is not added to the collected counts. After a group
  // clear the tapped cell is already empty, so this step is skipped.
  if (!tiles[index].IsNone()) {
    BoardEvent removed;
    removed.type = BoardEvent::Type::Removed;
    removed.index = index;
    removed.tile = tiles[index];
    out.push_back(removed);
  }
  tiles[index] = NewBooster(type);
  BoardEvent e;
  e.type = BoardEvent::Type::BoosterCreated;
  e.index = index;
  e.tile = tiles[index];
  out.push_back(e);
}

// ---- gravity and refill -------------------------------------------------------------------

void Board::ApplyGravity(BoardEvents& out) {
  for (int32_t x = 0; x < width_; ++x) {
    // Going from the bottom up lets each tile fall onto ones that have already settled. In a
    // column A, empty, B, empty, B drops to row 3 first and A then finds row 2 free. Ice is not
    // consulted: it belongs to the cell and stays while tiles move.
    for (int32_t y = height_ - 1; y >= 0; --y) {
      const BoardTile tile = tiles[Index(x, y)];
      if (tile.IsNone() || tile.IsBlock(BlockType::Empty) || tile.IsBlock(BlockType::Stone)) continue;
      int32_t bottom = -1;
      // Only a stone ends the search. Holes and other tiles are passed over, so `bottom` ends as
      // the lowest empty cell above the next stone, even one beyond a hole.
      for (int32_t k = y; k < height_; ++k) {
        const BoardTile& below = tiles[Index(x, k)];
        if (below.IsNone())
          bottom = k;
        else if (below.IsBlock(BlockType::Stone))
          break;
      }
      if (bottom == -1) continue;
      tiles[Index(x, bottom)] = tile;
      tiles[Index(x, y)] = {};
      BoardEvent e;
      e.type = BoardEvent::Type::Moved;
      e.index = Index(x, bottom);
      e.from = Index(x, y);
      e.tile = tile;
      out.push_back(e);
    }
  }

  // Refill starts after all columns are compacted and stops at a column's topmost stone, so gaps
  // below that stone stay empty.
  for (int32_t x = 0; x < width_; ++x) {
    // The gaps are counted beforehand because the drop starts at their total and shrinks: with
    // rows 0 and 1 empty, row 0 gets a drop of 2 and row 1 a drop of 1.
    int32_t empties = 0;
    for (int32_t y = 0; y < height_ && !tiles[Index(x, y)].IsBlock(BlockType::Stone); ++y)
      if (tiles[Index(x, y)].IsNone()) ++empties;
    if (empties == 0) continue;
    // Counts every row passed, filled or not: a column whose first stone is in row 5 reports 5.
    // Columns without a gap report nothing.
    int32_t visited = 0;
    for (int32_t y = 0; y < height_ && !tiles[Index(x, y)].IsBlock(BlockType::Stone); ++y, ++visited) {
      int32_t i = Index(x, y);
      if (!tiles[i].IsNone()) continue;
      BoardTile fresh = CreateNewBlock();
      BoardEvent e;
      e.type = BoardEvent::Type::Spawned;
      e.index = i;
      e.drop = empties;
      e.tile = fresh;
      // With no colours to draw the new tile is empty; the cell then stays open and no spawn is
      // reported.
      if (!fresh.IsNone()) out.push_back(e);
      --empties;
      tiles[i] = fresh;
    }
    BoardEvent sorted;
    sorted.type = BoardEvent::Type::ColumnSorted;
    sorted.index = x;
    sorted.drop = visited;
    out.push_back(sorted);
  }
}

BoardTile Board::CreateNewBlock() {
  // Drawn even when no collectable is needed, so this draw does not depend on the count. A chance
  // of 15 accepts r from 0 to 14, and raising the counter on success keeps refills from exceeding
  // the needed number.
  int r = random_.Range(0, 100);
  if (generatedCollectables < neededCollectables && r < level_.collectableChance) {
    ++generatedCollectables;
    return NewBlock(BlockType::Collectable);
  }
  return RandomColorBlock();
}

int32_t Board::CheckForCollectables(BoardEvents& out) {
  std::vector<int32_t> collected;
  for (int32_t x = 0; x < width_; ++x) {
    for (int32_t y = height_ - 1; y >= 0; --y) {
      const BoardTile& t = tiles[Index(x, y)];
      if (t.IsNone() || t.IsBlock(BlockType::Empty)) continue;
      if (t.IsBlock(BlockType::Collectable)) collected.push_back(Index(x, y));
      // The first real tile from the bottom decides, so at most one collectable leaves per column
      // and call. One stacked above it needs another fall and another call. Empty cells and holes
      // are passed over, so a collectable resting above a hole still counts as lowest.
      break;
    }
  }
  for (int32_t i : collected) {
    state_.collectedBlocks[BlockType::Collectable] += 1;
    BoardEvent e;
    e.type = BoardEvent::Type::Collected;
    e.index = i;
    e.tile = tiles[i];
    out.push_back(e);
    tiles[i] = {};
  }
  return static_cast<int32_t>(collected.size());
}

// ---- hints and regeneration -----------------------------------------------------------------

std::vector<int32_t> Board::FindRandomMatch(bool& dead) {
  dead = false;
  std::vector<int32_t> found;
  // Empty cells are skipped without counting a probe; on a board with no tile at all (a moment
  // between a clear and its refill) the search would never end, so it is not started.
  if (std::all_of(tiles.begin(), tiles.end(), [](const BoardTile& t) { return t.IsNone(); })) return found;
  int tries = 0;
  while (found.empty()) {
    int32_t i = random_.Range(0, size());
    if (tiles[i].IsNone()) continue;
    // The limit is tested after the empty-cell skip, so only non-empty cells use up probes; a tile
    // that is not a colour block uses one without a search.
    if (tries + 1 > kMaxHintProbes) break;
    if (tiles[i].IsColorBlock()) GetMatches(i, found);
    // A group wholly under ice is dropped, since none of its cells accepts a tap. One free cell is
    // enough, and the list then still includes the iced ones.
    if (std::none_of(found.begin(), found.end(), [&](int32_t c) { return !ice[c]; })) found.clear();
    ++tries;
  }
  // This is a verdict by sampling: a match that all 99 probes missed is also reported as dead.
  dead = found.empty();
  return found;
}

void Board::Regenerate(BoardEvents& out) {
  for (int32_t x = 0; x < width_; ++x) {
    for (int32_t y = 0; y < height_; ++y) {
      int32_t i = Index(x, y);
      if (!tiles[i].IsColorBlock()) continue;
      BoardEvent e;
      e.index = i;
      // This is the refill draw, so a colour block may turn into a collectable that is still
      // needed. Boosters, stones, balls and holes stay, and the new layout is not checked for a
      // match.
      BoardTile fresh = CreateNewBlock();
      if (fresh.IsNone()) {
        e.type = BoardEvent::Type::Removed;
        e.tile = tiles[i];
      } else {
        e.type = BoardEvent::Type::Replaced;
        e.tile = fresh;
      }
      out.push_back(e);
      tiles[i] = fresh;
    }
  }
}

}  // namespace pq
