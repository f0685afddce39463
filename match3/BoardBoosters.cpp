// The boosters of the board: the cells each kind destroys, their combos and chain reactions.
#include <algorithm>

#include "match3/Board.h"

namespace pq {

namespace {

// Linear search, good enough for the short cell lists kept here; both the chain guard and the
// duplicate checks go through it.
bool Contains(const std::vector<int32_t>& list, int32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Runs in two phases: the whole chain is resolved first and tiles are destroyed afterwards.
// Destroying during the recursion would remove boosters whose neighbours and combos are still to
// be read. A cell without a booster gives the default result.
Board::TapResult Board::DestroyBooster(int32_t index, BoardEvents& out) {
  if (!tiles[index].IsBooster()) return {};
  std::vector<int32_t> toDestroy, used;
  DestroyBoosterRecursive(index, toDestroy, used, out);
  int32_t points = 0;
  for (int32_t i : toDestroy) {
    if (ice[i]) points += DestroyIce(i, out);
    points += DestroyTileEntity(i, false, out);
  }
  return {TapOutcome::Cleared, points, 0};
}

// Works depth first: the booster at index reports its BoosterFired event, then boosters within its
// cells fire in turn. Since no tile changes meanwhile, their combos see the board as it was at the
// start. The used list stops two boosters in each other's range from firing one another forever.
void Board::DestroyBoosterRecursive(int32_t index, std::vector<int32_t>& toDestroy, std::vector<int32_t>& used,
                                    BoardEvents& out) {
  ComboType combo = ComboType::None;
  std::vector<int32_t> cells = Resolve(index, &combo);
  used.push_back(index);
  BoardEvent fired;
  fired.type = BoardEvent::Type::BoosterFired;
  fired.index = index;
  fired.tile = tiles[index];
  fired.combo = combo;
  out.push_back(fired);
  // While boosters are being awarded there is no chain: a booster in range is still added to
  // toDestroy, but does not fire.
  if (!awardingBoosters) {
    for (int32_t c : cells) {
      if (tiles[c].IsBooster() && !Contains(used, c)) {
        used.push_back(c);
        DestroyBoosterRecursive(c, toDestroy, used, out);
      }
    }
  }
  // Overlapping ranges meet here, so a cell hit by several boosters is destroyed and scored once.
  for (int32_t c : cells)
    if (!Contains(toDestroy, c)) toDestroy.push_back(c);
}

// Callers may pass coordinates past the edge, as the bounds test comes before Index. Holes and
// collectables are left out, so boosters never destroy them.
void Board::AddTile(std::vector<int32_t>& cells, int32_t x, int32_t y) const {
  if (!IsValidTile(x, y)) return;
  const BoardTile& t = tiles[Index(x, y)];
  if (t.IsNone() || t.IsBlock(BlockType::Empty) || t.IsBlock(BlockType::Collectable)) return;
  if (!Contains(cells, Index(x, y))) cells.push_back(Index(x, y));
}

// A tile of no booster kind yields no cells and no combo; combo may be null when the caller needs
// the cells alone.
std::vector<int32_t> Board::Resolve(int32_t index, ComboType* combo) {
  ComboType c = ComboType::None;
  std::vector<int32_t> cells;
  const BoardTile& t = tiles[index];
  if (t.IsBomb())
    cells = ResolveBomb(index, c);
  else if (t.IsBooster(BoosterType::Dynamite))
    cells = ResolveDynamite(index, c);
  else if (t.IsBooster(BoosterType::ColorBomb))
    cells = ResolveColorBomb(index, c);
  if (combo) *combo = c;
  return cells;
}

// On a 5x5 board, a horizontal bomb at index 7 sits at x 2, y 1. Alone it takes row 1; with a
// matching neighbour rows 0 to 2, up to 15 cells; with a non-matching one row 1 and column 2, up
// to 9 cells, the crossing counted once.
std::vector<int32_t> Board::ResolveBomb(int32_t index, ComboType& combo) const {
  int32_t x = index % width_, y = index / width_;
  Direction dir = tiles[index].bombDirection();
  // A neighbouring bomb of the other direction wins over one of the same direction.
  bool matching = false, nonMatching = false;
  for (int32_t n : Neighbours(index)) {
    if (!tiles[n].IsBomb()) continue;
    if (tiles[n].bombDirection() == dir)
      matching = true;
    else
      nonMatching = true;
  }
  combo = nonMatching ? ComboType::NonMatching : matching ? ComboType::Matching : ComboType::None;

  std::vector<int32_t> cells;
  auto row = [&](int32_t r) {
    for (int32_t i = 0; i < width_; ++i) AddTile(cells, i, r);
  };
  auto column = [&](int32_t col) {
    for (int32_t j = 0; j < height_; ++j) AddTile(cells, col, j);
  };
  if (dir == Direction::Horizontal) {
    row(y);
    if (combo == ComboType::Matching) {
      row(y - 1);
      row(y + 1);
    } else if (combo == ComboType::NonMatching) {
      column(x);
    }
  } else {
    column(x);
    if (combo == ComboType::Matching) {
      column(x - 1);
      column(x + 1);
    } else if (combo == ComboType::NonMatching) {
      row(y);
    }
  }
  return cells;
}

// Takes the 3x3 square around the cell, and with a dynamite neighbour the surrounding ring too: 9
// + 16 = 25 cells at most. In a corner that shrinks to 4, or 9 when paired.
std::vector<int32_t> Board::ResolveDynamite(int32_t index, ComboType& combo) const {
  int32_t x = index % width_, y = index / width_;
  std::vector<int32_t> cells;
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) AddTile(cells, x + dx, y + dy);
  bool paired = false;
  for (int32_t n : Neighbours(index))
    if (tiles[n].IsBooster(BoosterType::Dynamite)) paired = true;
  combo = paired ? ComboType::Matching : ComboType::None;
  if (paired) {
    for (int32_t dx = -2; dx <= 2; ++dx) AddTile(cells, x + dx, y - 2);
    for (int32_t dy = -1; dy <= 1; ++dy) {
      AddTile(cells, x - 2, y + dy);
      AddTile(cells, x + 2, y + dy);
    }
    for (int32_t dx = -2; dx <= 2; ++dx) AddTile(cells, x + dx, y + 2);
  }
  return cells;
}

// Not const like the other two: without a partner it draws a random colour and stores it in
// lastColorBombColor, so a repeated call may give other cells.
std::vector<int32_t> Board::ResolveColorBomb(int32_t index, ComboType& combo) {
  int32_t x = index % width_, y = index / width_;
  std::vector<int32_t> partners;
  for (int32_t n : Neighbours(index))
    if (tiles[n].IsBooster(BoosterType::ColorBomb)) partners.push_back(n);
  std::vector<int32_t> cells;
  // Beside another colour bomb the colour no longer matters: all colour blocks go, with this bomb
  // and its partners. No random number is drawn and lastColorBombColor keeps its value.
  if (!partners.empty()) {
    combo = ComboType::Matching;
    for (int32_t j = 0; j < height_; ++j)
      for (int32_t i = 0; i < width_; ++i)
        if (tiles[Index(i, j)].IsColorBlock()) AddTile(cells, i, j);
    AddTile(cells, x, y);
    for (int32_t n : partners) AddTile(cells, n % width_, n / width_);
    return cells;
  }
  combo = ComboType::None;
  const auto& colors = level_.availableColors;
  // With no available colours the bomb destroys just its own cell.
  if (!colors.empty()) {
    BlockType type = BlockOfColor(colors[random_.Range(0, static_cast<int>(colors.size()))]);
    lastColorBombColor = static_cast<int32_t>(type);
    for (int32_t j = 0; j < height_; ++j)
      for (int32_t i = 0; i < width_; ++i)
        if (tiles[Index(i, j)].IsBlock(type)) AddTile(cells, i, j);
  }
  AddTile(cells, x, y);
  return cells;
}

}  // namespace pq
