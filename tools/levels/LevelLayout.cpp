/*
 * Builds a playable level from a plan by laying named patterns over a grid, one layer after
 * another: holes, stones and balls, collectables, start boosters, then ice. Each layer takes only
 * cells that are still plain random blocks, so the order of the layers decides who wins a
 * contested cell. The finished grid becomes the level's tiles row by row, and the goals are then
 * checked against what was really laid. The pattern tables are static lists shared by the lookups
 * and the public name lists. A plan that can't be met gives no level and a message in `error`.
 */
#include "tools/levels/LevelLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace pqlevels {

namespace {

using pq::BlockType;

// A pattern says for a cell (x, y) of a w × h board whether it is part of the pattern.
// Each one only looks at the distance from the vertical middle line, so it is mirror-symmetric.
struct Grid {
  // The middle is (w - 1) / 2, so it falls on a column for odd widths and between two for even
  // ones. At w = 7 the middle column is 0 away; at w = 8 the two middle columns are 0.5 away each.
  // Hence the test Dx < 0.75 in the patterns picks one column or two.
  int w, h;
  double cx, cy;
  double Dx(int x) const { return std::abs(x - cx); }  // distance from the middle column
  double Dy(int y) const { return std::abs(y - cy); }
};
using Pattern = std::function<bool(const Grid&, int x, int y)>;

// The name is the key a plan uses, and it must match exactly.
struct Named {
  std::string name;
  Pattern pattern;
};

// Here true means the cell becomes a hole. The list is built once, on first use, and the language
// makes that safe when several threads lay out levels at the same time. It never changes
// afterwards, so pointers into it stay valid.
const std::vector<Named>& Shapes() {
  static const std::vector<Named> shapes = {
      {"full", [](const Grid&, int, int) { return false; }},
      // One cell off each corner, three on boards of 7 and more.
      {"corners",
       [](const Grid& g, int x, int y) {
         // ex and ey count cells to the nearest side edge and the nearest top or bottom edge, 0 on
         // the edge itself. With a sum of at most 1, the cells (0,0), (1,0) and (0,1) go at the
         // top left.
         int ex = std::min(x, g.w - 1 - x), ey = std::min(y, g.h - 1 - y);
         return g.w >= 7 ? ex + ey <= 1 : ex + ey == 0;
       }},
      // Corner triangles: an eight-sided board.
      {"octagon",
       [](const Grid& g, int x, int y) {
         int ex = std::min(x, g.w - 1 - x), ey = std::min(y, g.h - 1 - y);
         // A sum below 3 cuts six cells from each corner (rows of 3, 2 and 1); below 2 cuts three.
         return ex + ey < (g.w >= 8 ? 3 : 2);
       }},
      // A plus-shaped board: square blocks cut from the corners.
      {"cross",
       [](const Grid& g, int x, int y) {
         int k = g.w >= 7 ? 2 : 1;
         int ex = std::min(x, g.w - 1 - x), ey = std::min(y, g.h - 1 - y);
         // Both distances must be small, which gives a full k × k square, not a triangle.
         return ex < k && ey < k;
       }},
      // Notches in the middle of the top and bottom edges.
      {"notch",
       [](const Grid& g, int x, int y) {
         int depth = g.h >= 7 ? 2 : 1;
         int ey = std::min(y, g.h - 1 - y);
         return g.Dx(x) < 0.75 && ey < depth;
       }},
      // Two short hole columns inside the board; tiles fall through them.
      {"pillars",
       [](const Grid& g, int x, int y) {
         int col = g.w >= 7 ? 2 : 1;
         bool atColumn = x == col || x == g.w - 1 - col;
         // Integer division keeps the top and bottom thirds free: h = 9 gives rows 3 to 5, h = 8
         // gives rows 2 to 5.
         return atColumn && y >= g.h / 3 && y < g.h - g.h / 3;
       }},
      // The middle rows are narrower.
      {"hourglass",
       [](const Grid& g, int x, int y) {
         int d = g.w >= 7 ? 2 : 1;
         int ex = std::min(x, g.w - 1 - x);
         // Strictly below 1.0 means one row on an odd height and two on an even one.
         return ex < d && g.Dy(y) < 1.0;
       }},
      // A hole in the middle of the board.
      {"ring",
       [](const Grid& g, int x, int y) {
         // With odd height too, this is a plus of five cells: the middle and its four neighbours.
         // Other boards use the test below, which gives from one cell (odd by odd) to a 2 × 2 hole
         // (even by even).
         if (g.w >= 7 && g.w % 2 == 1) return g.Dx(x) + g.Dy(y) <= 1.0;
         return g.Dx(x) < 0.75 && g.Dy(y) < 0.75;
       }},
      // An opening under the middle of the board.
      {"arch", [](const Grid& g, int x, int y) { return g.Dx(x) <= 1.0 && y >= g.h - 2; }},
      // A diamond inside the rectangle.
      {"diamond", [](const Grid& g, int x, int y) { return g.Dx(x) / (g.w / 2.0) + g.Dy(y) / (g.h / 2.0) > 1.2; }},
  };
  return shapes;
}

// Here true only asks for ice; Build still leaves out cells that aren't plain blocks.
const std::vector<Named>& IcePatterns() {
  static const std::vector<Named> ice = {
      {"none", [](const Grid&, int, int) { return false; }},
      {"bottom1", [](const Grid& g, int, int y) { return y >= g.h - 1; }},
      {"bottom2", [](const Grid& g, int, int y) { return y >= g.h - 2; }},
      {"bottom3", [](const Grid& g, int, int y) { return y >= g.h - 3; }},
      {"top2", [](const Grid&, int, int y) { return y < 2; }},
      {"center",
       [](const Grid& g, int x, int y) {
         // At w = 8 a radius of 1.5 covers columns 2 to 5; at w = 7 a radius of 1.0 covers columns
         // 2 to 4.
         double r = g.w >= 8 ? 1.5 : 1.0;
         return g.Dx(x) <= r && g.Dy(y) <= r;
       }},
      {"frame", [](const Grid& g, int x, int y) { return x == 0 || y == 0 || x == g.w - 1 || y == g.h - 1; }},
      {"cross", [](const Grid& g, int x, int y) { return g.Dx(x) < 0.75 || g.Dy(y) < 0.75; }},
      {"sides", [](const Grid& g, int x, int y) { return (x < 2 || x > g.w - 3) && y >= g.h / 2; }},
      {"lowerhalf", [](const Grid& g, int, int y) { return y >= g.h / 2; }},
  };
  return ice;
}

// Balls are looked up in this list as well, so a new entry becomes available to both.
const std::vector<Named>& StonePatterns() {
  static const std::vector<Named> stones = {
      {"none", [](const Grid&, int, int) { return false; }},
      {"pairs", [](const Grid& g, int x, int y) { return (x == 1 || x == g.w - 2) && y == g.h / 2; }},
      {"corners", [](const Grid& g, int x, int y) { return (x == 1 || x == g.w - 2) && (y == 1 || y == g.h - 2); }},
      {"top", [](const Grid& g, int x,
                 int y) { return y == 0 && (x == 1 || x == g.w - 2 || (g.w % 2 == 1 && g.Dx(x) < 0.5)); }},
      {"row",
       [](const Grid& g, int x, int y) {
         if (y != g.h / 2) return false;
         int ex = std::min(x, g.w - 1 - x);
         // Every second column counted from each side: x = 1, 3, 5 at w = 7, but x = 1, 3, 4, 6 at
         // w = 8, where the two middle ones touch.
         return ex % 2 == 1;
       }},
      // The middle row, open only at the two edges: most columns refill only once it breaks.
      {"line", [](const Grid& g, int x, int y) { return y == g.h / 2 && x > 0 && x < g.w - 1; }},
      {"center", [](const Grid& g, int x, int y) { return g.Dx(x) < 0.75 && g.Dy(y) < 0.75; }},
      {"vee",
       [](const Grid& g, int x, int y) {
         int ex = std::min(x, g.w - 1 - x);
         // Two steps on each side, rising towards the middle: with h = 9, the column one in from
         // the edge gets row 7 and the next one row 6.
         return ex >= 1 && ex <= 2 && y == g.h - 1 - ex;
       }},
  };
  return stones;
}

// Spots for start boosters. A spot may match several cells, and each of them that is still plain
// gets a booster.
const std::vector<Named>& Placements() {
  static const std::vector<Named> at = {
      {"center", [](const Grid& g, int x, int y) { return g.Dx(x) < 0.75 && y == g.h / 2; }},
      {"bottom", [](const Grid& g, int x, int y) { return g.Dx(x) < 0.75 && y == g.h - 1; }},
      {"top", [](const Grid& g, int x, int y) { return g.Dx(x) < 0.75 && y == 0; }},
      {"corners", [](const Grid& g, int x, int y) { return (x == 0 || x == g.w - 1) && y == g.h - 1; }},
      {"sides", [](const Grid& g, int x, int y) { return (x == 0 || x == g.w - 1) && y == g.h / 2; }},
  };
  return at;
}

std::vector<std::string> NamesOf(const std::vector<Named>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.name);
  return out;
}

// Returns a pointer into the static list, or null for an unknown name, which callers must test
// before using the pattern.
const Pattern* Find(const std::vector<Named>& list, const std::string& name) {
  for (const auto& n : list)
    if (n.name == name) return &n.pattern;
  return nullptr;
}

// The cells of the top row for collectables placed from the start, middle first, in pairs.
std::vector<int> TopRowOrder(int w) {
  std::vector<int> xs(w);
  for (int x = 0; x < w; ++x) xs[x] = x;
  double cx = (w - 1) / 2.0;
  // The stable sort keeps the left column ahead of the right one at equal distance, so the order
  // is fixed: 3, 2, 4, 1, 5, 0, 6 for w = 7.
  std::stable_sort(xs.begin(), xs.end(), [&](int a, int b) { return std::abs(a - cx) < std::abs(b - cx); });
  return xs;
}

}  // namespace

const std::vector<std::string>& LevelLayout::ShapeNames() {
  static const auto names = NamesOf(Shapes());
  return names;
}
const std::vector<std::string>& LevelLayout::IceNames() {
  static const auto names = NamesOf(IcePatterns());
  return names;
}
const std::vector<std::string>& LevelLayout::StoneNames() {
  static const auto names = NamesOf(StonePatterns());
  return names;
}
const std::vector<std::string>& LevelLayout::PlacementNames() {
  static const auto names = NamesOf(Placements());
  return names;
}

std::optional<pq::Level> LevelLayout::Build(const PlannedLevel& planned, std::string& error) {
  const int w = planned.width, h = planned.height;
  const Grid g{w, h, (w - 1) / 2.0, (h - 1) / 2.0};
  const Pattern* shape = Find(Shapes(), planned.shape);
  const Pattern* ice = Find(IcePatterns(), planned.ice);
  const Pattern* stones = Find(StonePatterns(), planned.stones);
  const Pattern* balls = Find(StonePatterns(), planned.balls);
  // All four names must resolve, even when a layer is not wanted; "full" and "none" are the
  // patterns that match nothing.
  if (!shape || !ice || !stones || !balls) {
    error = "unknown pattern name";
    return std::nullopt;
  }

  // Cell kinds while laying out: a block type, or -1 for a start booster.
  std::vector<BlockType> kind(w * h, BlockType::RandomBlock);
  // Boosters lie in their own array over `kind`. A cell with a booster still reads RandomBlock in
  // `kind`, so later code has to look at both.
  std::vector<int> booster(w * h, -1);
  auto at = [&](int x, int y) -> BlockType& { return kind[x + y * w]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((*shape)(g, x, y)) at(x, y) = BlockType::Empty;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Holes stay holes, whatever the other patterns say. Where stones and balls claim the same
      // cell, the stone wins because it is tested first.
      if (at(x, y) != BlockType::RandomBlock) continue;
      if ((*stones)(g, x, y))
        at(x, y) = BlockType::Stone;
      else if ((*balls)(g, x, y))
        at(x, y) = BlockType::Ball;
    }
  int placed = 0;
  for (int x : TopRowOrder(w)) {
    // A column takes at most one collectable, so no more than w can be placed. A count of 0 places
    // none.
    if (placed >= planned.placedCollectables) break;
    for (int y = 0; y < h; ++y) {
      if (at(x, y) == BlockType::Empty) continue;  // the first cell of the column that is not a hole
      // A stone or ball at the top of the column uses up the column without placing anything, and
      // the search moves on to the next one.
      if (at(x, y) == BlockType::RandomBlock) {
        at(x, y) = BlockType::Collectable;
        ++placed;
      }
      break;
    }
  }
  if (placed < planned.placedCollectables) {
    error = "no room for " + std::to_string(planned.placedCollectables) + " collectables in the top row";
    return std::nullopt;
  }
  // Runs after the collectables so that it can't take their cells. When two entries match the same
  // cell the later one replaces the earlier, and an entry that finds no plain cell is dropped
  // without an error.
  for (const StartBooster& b : planned.startBoosters) {
    const Pattern* where = Find(Placements(), b.at);
    if (!where) {
      error = "unknown booster placement \"" + b.at + "\"";
      return std::nullopt;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((*where)(g, x, y) && at(x, y) == BlockType::RandomBlock) booster[x + y * w] = static_cast<int>(b.type);
  }

  pq::Level level;
  level.id = planned.id;
  level.width = w;
  level.height = h;
  int32_t iced = 0, playable = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = x + y * w;
      // True only for plain blocks: a booster cell is RandomBlock in `kind` too, so the second
      // test is needed.
      const bool random = kind[i] == BlockType::RandomBlock && booster[i] < 0;
      std::shared_ptr<pq::LevelTile> cell;
      if (booster[i] >= 0) {
        auto t = std::make_shared<pq::BoosterTile>();
        t->type = static_cast<pq::BoosterType>(booster[i]);
        cell = t;
      } else {
        auto t = std::make_shared<pq::BlockTile>();
        // Holes get a tile as well, of type Empty, so `tiles` has w × h entries and cell (x, y)
        // stays at x + y * w.
        t->type = kind[i];
        cell = t;
      }
      // Ice only covers plain blocks: over a hole, stone or collectable it could never break.
      if (random && (*ice)(g, x, y)) {
        cell->blockerType = pq::BlockerType::Ice;
        ++iced;
      }
      // Cells under ice count as plain here; stones, balls, collectables, boosters and holes
      // don't.
      if (random) ++playable;
      level.tiles.push_back(cell);
    }
  if (playable < 12) {
    error = "the patterns leave only " + std::to_string(playable) + " plain cells";
    return std::nullopt;
  }

  level.limitType = planned.limitType;
  level.penalty = planned.penalty;
  // The level uses the first `colors` values of the enum, so 4 colours means values 0 to 3.
  for (int c = 0; c < planned.colors; ++c) level.availableColors.push_back(static_cast<pq::ColorBlockType>(c));
  int32_t neededCollectables = 0;
  for (const PlannedGoal& gs : planned.goals) {
    switch (gs.kind) {
      case PlannedGoal::Kind::Score: {
        auto goal = std::make_shared<pq::ReachScoreGoal>();
        goal->score = gs.amount;
        level.goals.push_back(goal);
        break;
      }
      case PlannedGoal::Kind::Collect: {
        // Compares the block type's number with the colour count, which relies on the colours
        // coming first in BlockType in the same order. With 4 colours, a goal for value 4 or
        // higher is refused, since such a block is not among the level's colours.
        if (static_cast<int>(gs.blockType) >= planned.colors) {
          error = "a collect goal names " + std::string(pq::EnumName(gs.blockType)) + " but the level has " +
                  std::to_string(planned.colors) + " colours";
          return std::nullopt;
        }
        auto goal = std::make_shared<pq::CollectBlockGoal>();
        goal->blockType = gs.blockType;
        goal->amount = gs.amount;
        level.goals.push_back(goal);
        break;
      }
      case PlannedGoal::Kind::Ice: {
        if (iced == 0) {
          error = "an ice goal but the ice pattern \"" + planned.ice + "\" covers no cell";
          return std::nullopt;
        }
        auto goal = std::make_shared<pq::CollectBlockerGoal>();
        goal->blockerType = pq::BlockerType::Ice;
        // An amount of 0 means all the ice laid, and a larger amount is cut to what exists: 30
        // asked with 18 iced cells becomes 18.
        goal->amount = gs.amount > 0 ? std::min(gs.amount, iced) : iced;
        level.goals.push_back(goal);
        break;
      }
      case PlannedGoal::Kind::Collectables: {
        auto goal = std::make_shared<pq::CollectBlockGoal>();
        goal->blockType = BlockType::Collectable;
        goal->amount = gs.amount;
        // Several such goals add up, so two goals of 2 need 4 collectables.
        neededCollectables += gs.amount;
        level.goals.push_back(goal);
        break;
      }
    }
  }
  // With a chance above 0 a shortfall is accepted, because the rest can drop during play.
  if (neededCollectables > planned.placedCollectables && planned.collectableChance <= 0) {
    error = "the goals need " + std::to_string(neededCollectables) + " collectables but " +
            std::to_string(planned.placedCollectables) + " are placed and none are dropped (collectableChance 0)";
    return std::nullopt;
  }
  level.collectableChance = planned.collectableChance;
  // The award is switched on only for a moves level whose plan names a booster. The type below is
  // set in any case, so this flag alone tells whether an award was planned.
  level.awardBoostersWithRemainingMoves = planned.award.has_value() && planned.limitType == pq::LimitType::Moves;
  level.awardedBoosterType = planned.award.value_or(pq::BoosterType::HorizontalBomb);
  // Each booster type gets an entry, true or false, so a type the plan doesn't offer is listed as
  // unavailable instead of being absent.
  for (pq::BoosterType t : pq::EnumMembers<pq::BoosterType>())
    level.availableBoosters.Add(t, std::find(planned.offeredBoosters.begin(), planned.offeredBoosters.end(), t) !=
                                       planned.offeredBoosters.end());
  return level;
}

}  // namespace pqlevels
