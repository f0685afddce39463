// The board's rules on small fixture boards with a fixed seed: groups and the boosters they
// leave, penalties, boosters with their combos and chains, ice, balls and stones, gravity
// with holes and stones, refill, collectables, hints and regeneration.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "match3/Board.h"

using namespace pq;

namespace {

// Fixture boards are written one string per row, one character per cell:
//   1-6 colour blocks (Block1 ... Block6)   ? a random colour   . a hole (Empty)
//   b ball   s stone   c collectable   H V D X horizontal bomb, vertical bomb, dynamite, colour bomb
//   ' ' a cell left empty (as a clear leaves it; the level file has a block there)
// An ice mask of the same shape marks iced cells with '#'.
std::shared_ptr<LevelTile> Cell(char c) {
  auto block = [](BlockType t) {
    auto b = std::make_shared<BlockTile>();
    b->type = t;
    return b;
  };
  auto booster = [](BoosterType t) {
    auto b = std::make_shared<BoosterTile>();
    b->type = t;
    return b;
  };
  switch (c) {
    case '?':
      return block(BlockType::RandomBlock);
    case '.':
      return block(BlockType::Empty);
    case 'b':
      return block(BlockType::Ball);
    case 's':
      return block(BlockType::Stone);
    case 'c':
      return block(BlockType::Collectable);
    case 'H':
      return booster(BoosterType::HorizontalBomb);
    case 'V':
      return booster(BoosterType::VerticalBomb);
    case 'D':
      return booster(BoosterType::Dynamite);
    case 'X':
      return booster(BoosterType::ColorBomb);
    case ' ':
      return block(BlockType::Block1);
    default:
      return block(static_cast<BlockType>(c - '1'));
  }
}

char Char(const BoardTile& t) {
  if (t.IsNone()) return ' ';
  if (t.IsBooster()) return "HVDX"[static_cast<int>(t.boosterType)];
  switch (t.blockType) {
    case BlockType::Empty:
      return '.';
    case BlockType::Ball:
      return 'b';
    case BlockType::Stone:
      return 's';
    case BlockType::Collectable:
      return 'c';
    default:
      return static_cast<char>('1' + static_cast<int>(t.blockType));
  }
}

struct Fixture {
  explicit Fixture(std::vector<std::string> rows, std::vector<std::string> iceRows = {}, uint64_t seed = 7)
      : random(seed) {
    level.height = static_cast<int32_t>(rows.size());
    level.width = static_cast<int32_t>(rows[0].size());
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x) {
        auto cell = Cell(rows[y][x]);
        if (!iceRows.empty() && iceRows[y][x] == '#') cell->blockerType = BlockerType::Ice;
        if (rows[y][x] == ' ') blanks.push_back(static_cast<int32_t>(level.tiles.size()));
        level.tiles.push_back(cell);
      }
    level.availableColors = {ColorBlockType::ColorBlock1, ColorBlockType::ColorBlock2, ColorBlockType::ColorBlock3};
    config.defaultTileScore = 10;
    state.Reset();
  }
  // Builds the board (after the test has adjusted the level or configuration).
  Board& Make() {
    board = std::make_unique<Board>(level, config, state, random);
    std::string why = board->Build();
    EXPECT_EQ(why, "");
    for (int32_t i : blanks) board->tiles[i] = {};
    return *board;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int32_t y = 0; y < board->height(); ++y) {
      std::string row;
      for (int32_t x = 0; x < board->width(); ++x) row += Char(board->At(x, y));
      out.push_back(row);
    }
    return out;
  }
  int Count(BoardEvent::Type type) const {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const BoardEvent& e) { return e.type == type; }));
  }

  Level level;
  GameConfiguration config;
  GameState state;
  engine::Random random;
  std::unique_ptr<Board> board;
  BoardEvents events;
  std::vector<int32_t> blanks;
};

// A two-row board whose first row starts with a run of `n` Block1 and whose other cells
// never group (rows of alternating colours that differ from each other).
std::vector<std::string> RunBoard(int n, int width = 9) {
  std::string top, bottom;
  for (int x = 0; x < width; ++x) {
    top += x < n ? '1' : ((x - n) % 2 ? '3' : '2');
    bottom += x % 2 ? '5' : '4';
  }
  return {top, bottom};
}

// ---- groups ----------------------------------------------------------------------------------

TEST(Match3BoardTest, GroupSizeDecidesTheBoosterLeftInTheTappedCell) {
  struct Case {
    int groupSize;
    std::set<char> boosters;  // what the tapped cell may hold afterwards (' ': nothing)
  };
  const Case cases[] = {{2, {' '}}, {3, {' '}}, {4, {' '}}, {5, {'H', 'V'}}, {6, {'D'}}, {7, {'X'}}, {8, {'X'}}};
  for (const Case& c : cases) {
    std::set<char> seen;
    for (uint64_t seed = 1; seed <= 24; ++seed) {
      Fixture f(RunBoard(c.groupSize), {}, seed);
      Board& board = f.Make();
      int tapped = c.groupSize / 2;
      Board::TapResult r = board.Tap(tapped, f.events);
      ASSERT_EQ(r.outcome, Board::TapOutcome::Cleared) << "group " << c.groupSize;
      EXPECT_EQ(r.groupSize, c.groupSize);
      EXPECT_EQ(r.points, 10 * c.groupSize);
      EXPECT_EQ(f.state.collectedBlocks.At(BlockType::Block1), c.groupSize);
      seen.insert(Char(board.At(tapped)));
      for (int x = 0; x < c.groupSize; ++x)
        if (x != tapped) {
          EXPECT_TRUE(board.At(x).IsNone()) << "group " << c.groupSize << " cell " << x;
        }
    }
    EXPECT_EQ(seen, c.boosters) << "group " << c.groupSize;
  }
}

TEST(Match3BoardTest, BoosterThresholdsComeFromTheConfiguration) {
  Fixture f(RunBoard(3));
  f.config.boosterNeededMatches = {};
  f.config.boosterNeededMatches.Add(BoosterType::Dynamite, 3);
  f.config.boosterNeededMatches.Add(BoosterType::ColorBomb, 2);
  Board& board = f.Make();
  board.Tap(0, f.events);
  EXPECT_TRUE(board.At(0).IsBooster(BoosterType::Dynamite));  // the largest threshold reached wins
}

TEST(Match3BoardTest, FloodFillVisitsNeighboursAboveBelowLeftRight) {
  Fixture f({"111", "111", "111"});
  Board& board = f.Make();
  // From the centre: above, then that cell's neighbours in the same order, and so on.
  EXPECT_EQ(board.GetMatches(4), (std::vector<int32_t>{4, 1, 0, 3, 6, 7, 8, 5, 2}));
  Fixture g({"1221", "1231", "3311"});
  Board& other = g.Make();
  EXPECT_EQ(other.GetMatches(0), (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(other.GetMatches(11), (std::vector<int32_t>{11, 7, 3, 10}));
  EXPECT_TRUE(other.GetMatches(6).empty());  // a lone block is not a group of one
}

TEST(Match3BoardTest, LoneBlockIsAPenaltyAndChangesNothing) {
  Fixture f({"123", "231"});
  Board& board = f.Make();
  auto before = f.Rows();
  Board::TapResult r = board.Tap(1, f.events);
  EXPECT_EQ(r.outcome, Board::TapOutcome::Penalty);
  EXPECT_EQ(f.Rows(), before);
  EXPECT_TRUE(f.events.empty());
  EXPECT_EQ(f.state.collectedBlocks.At(BlockType::Block2), 0);
}

TEST(Match3BoardTest, TapsOnNothingAndOnIcedCellsAreIgnored) {
  Fixture f({"11", "22"}, {"#.", ".."});
  Board& board = f.Make();
  EXPECT_EQ(board.Tap(0, f.events).outcome, Board::TapOutcome::Ignored);  // under ice
  EXPECT_TRUE(board.HasIce(0));
  EXPECT_EQ(board.Tap(2, f.events).outcome, Board::TapOutcome::Cleared);
  EXPECT_EQ(board.Tap(2, f.events).outcome, Board::TapOutcome::Ignored);  // the cell is empty now
}

// ---- ice, balls and stones -------------------------------------------------------------------

TEST(Match3BoardTest, GroupThroughIceBreaksTheIceAndScoresBoth) {
  Fixture f({"112", "343"}, {".#.", "..."});
  f.config.tileScoreOverrides.push_back({TileScoreOverride::Kind::Blocker, {}, BlockerType::Ice, {}, 50});
  f.config.tileScoreOverrides.push_back({TileScoreOverride::Kind::Block, BlockType::Block1, {}, {}, 20});
  Board& board = f.Make();
  Board::TapResult r = board.Tap(0, f.events);
  ASSERT_EQ(r.outcome, Board::TapOutcome::Cleared);
  EXPECT_EQ(r.points, 50 + 20 + 20);
  EXPECT_FALSE(board.HasIce(1));
  EXPECT_TRUE(board.At(1).IsNone());
  EXPECT_EQ(f.state.collectedBlockers.At(BlockerType::Ice), 1);
  EXPECT_EQ(f.Count(BoardEvent::Type::IceBroken), 1);
}

TEST(Match3BoardTest, ClearsDestroyAdjacentBallsAndStonesOnce) {
  Fixture f({"11b", "1s2", "34b"});
  Board& board = f.Make();
  Board::TapResult r = board.Tap(0, f.events);
  ASSERT_EQ(r.outcome, Board::TapOutcome::Cleared);
  // The stone touches two cleared blocks and goes once; the upper ball touches a cleared
  // block; the lower ball touches none and stays.
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"   ", "  2", "34b"}));
  EXPECT_EQ(r.points, 10 * 5);
  EXPECT_EQ(f.state.collectedBlocks.At(BlockType::Stone), 1);
  EXPECT_EQ(f.state.collectedBlocks.At(BlockType::Ball), 1);
  EXPECT_EQ(f.Count(BoardEvent::Type::Destroyed), 5);
}

// ---- boosters ----------------------------------------------------------------------------------

struct BoosterCase {
  const char* name;
  std::vector<std::string> board;
  int tap;
  std::vector<std::string> after;
  int fired;  // boosters that fired, chains included
};

class Match3BoosterTest : public ::testing::TestWithParam<BoosterCase> {};

TEST_P(Match3BoosterTest, ClearsItsCells) {
  const BoosterCase& c = GetParam();
  Fixture f(c.board);
  Board& board = f.Make();
  Board::TapResult r = board.Tap(c.tap, f.events);
  ASSERT_EQ(r.outcome, Board::TapOutcome::Cleared);
  EXPECT_EQ(f.Rows(), c.after);
  EXPECT_EQ(f.Count(BoardEvent::Type::BoosterFired), c.fired);
  int destroyed = f.Count(BoardEvent::Type::Destroyed);
  EXPECT_EQ(r.points, 10 * destroyed);
  for (const BoardEvent& e : f.events)
    if (e.type == BoardEvent::Type::Destroyed) {
      EXPECT_FALSE(e.playSound) << "booster clears are silent for blocks";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Match3, Match3BoosterTest,
    ::testing::Values(
        BoosterCase{"HorizontalAlone", {"1234", "2H13", "3412"}, 5, {"1234", "    ", "3412"}, 1},
        BoosterCase{"VerticalAlone", {"1234", "2V13", "3412"}, 5, {"1 34", "2 13", "3 12"}, 1},
        // Two horizontal bombs side by side: three rows, and the second bomb fires in turn.
        BoosterCase{"TwoHorizontal", {"12341", "2HH13", "34124", "41232"}, 6, {"     ", "     ", "     ", "41232"}, 2},
        // A horizontal bomb next to a vertical one: its row and its column (the vertical bomb
        // is in that row and fires too: its own column and, in combo, its row).
        BoosterCase{
            "HorizontalAndVertical", {"12341", "2HV13", "34124", "41232"}, 6, {"1  41", "     ", "3  24", "4  32"}, 2},
        BoosterCase{"TwoVertical", {"12341", "2V313", "3V124", "41232"}, 6, {"   41", "   13", "   24", "   32"}, 2},
        BoosterCase{"DynamiteAlone",
                    {"12341", "23413", "34D24", "41232", "12341"},
                    12,
                    {"12341", "2   3", "3   4", "4   2", "12341"},
                    1},
        BoosterCase{"TwoColorBombs", {"12s31", "2XX13", "b4c24", "4.232"}, 6, {"  s  ", "     ", "b c  ", " .   "}, 2},
        // Holes and collectables are never destroyed by a booster.
        BoosterCase{"HolesAndCollectablesStay", {"12341", "c.H.c", "34124"}, 7, {"12341", "c. .c", "34124"}, 1}),
    [](const ::testing::TestParamInfo<BoosterCase>& info) { return std::string(info.param.name); });

TEST(Match3BoardTest, BombComboIsReportedForItsEffects) {
  Fixture f({"1234", "2HV3", "3412"});
  Board& board = f.Make();
  board.Tap(5, f.events);
  std::vector<ComboType> combos;
  for (const BoardEvent& e : f.events)
    if (e.type == BoardEvent::Type::BoosterFired) combos.push_back(e.combo);
  EXPECT_EQ(combos, (std::vector<ComboType>{ComboType::NonMatching, ComboType::NonMatching}));
}

TEST(Match3BoardTest, DynamitePairAtTheEdgeClearsTheClippedFiveByFive) {
  const std::vector<std::string> start = {"DD1234", "234123", "341234", "412341", "123412", "234123"};
  // Without chain reactions (the end-of-level award) one dynamite's 5 x 5 square, clipped at
  // the corner: columns 0..2, rows 0..2.
  Fixture award(start);
  Board& once = award.Make();
  once.awardingBoosters = true;
  once.Tap(0, award.events);
  EXPECT_EQ(award.Rows(), (std::vector<std::string>{"   234", "   123", "   234", "412341", "123412", "234123"}));
  // In play the second dynamite fires as well: its own square adds column 3.
  Fixture play(start);
  Board& chain = play.Make();
  chain.Tap(0, play.events);
  EXPECT_EQ(play.Rows(), (std::vector<std::string>{"    34", "    23", "    34", "412341", "123412", "234123"}));
  EXPECT_EQ(play.Count(BoardEvent::Type::BoosterFired), 2);
}

TEST(Match3BoardTest, ColorBombClearsEveryBlockOfTheDrawnColour) {
  const std::string start =
      "1231"
      "2X13"
      "3212";
  std::set<int32_t> drawn;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    Fixture f({start.substr(0, 4), start.substr(4, 4), start.substr(8, 4)}, {}, seed);
    Board& board = f.Make();
    board.Tap(5, f.events);
    ASSERT_GE(board.lastColorBombColor, 0);
    ASSERT_LE(board.lastColorBombColor, 2);  // one of the level's colours
    drawn.insert(board.lastColorBombColor);
    char hit = static_cast<char>('1' + board.lastColorBombColor);
    for (int32_t i = 0; i < board.size(); ++i) {
      if (start[i] == hit || start[i] == 'X') {
        EXPECT_TRUE(board.At(i).IsNone()) << "seed " << seed << " cell " << i;
      } else {
        EXPECT_EQ(Char(board.At(i)), start[i]) << "seed " << seed << " cell " << i;
      }
    }
  }
  EXPECT_GT(drawn.size(), 1u);  // the colour is drawn, not fixed
}

TEST(Match3BoardTest, ColorBombWithALevelColourNotOnTheBoardClearsOnlyItself) {
  Fixture f({"12", "X1"});
  f.level.availableColors = {ColorBlockType::ColorBlock5};
  Board& board = f.Make();
  board.Tap(2, f.events);
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"12", " 1"}));
}

TEST(Match3BoardTest, ChainsReachBoostersOfEveryKind) {
  // The horizontal bomb reaches the dynamite, whose square reaches the vertical bomb.
  Fixture f({"123412", "H12D34", "341V23", "412341"});
  Board& board = f.Make();
  board.Tap(6, f.events);
  EXPECT_EQ(f.Count(BoardEvent::Type::BoosterFired), 3);
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"12   2", "      ", "34   3", "412 41"}));
}

TEST(Match3BoardTest, BoosterClearsBreakIceButLeaveBallsNextToThem) {
  Fixture f({"1b34", "2H13", "3412"}, {"....", "..#.", "...."});
  Board& board = f.Make();
  board.Tap(5, f.events);
  EXPECT_FALSE(board.HasIce(6));
  EXPECT_EQ(f.state.collectedBlockers.At(BlockerType::Ice), 1);
  EXPECT_EQ(Char(board.At(1)), 'b');  // only clears of blocks touch balls and stones
}

// ---- gravity, refill and collectables ---------------------------------------------------------

TEST(Match3BoardTest, GravityFallsThroughHolesAndStopsAtStones) {
  Fixture f({"142", "2s.", "3  ", "  5"});
  Board& board = f.Make();
  const int32_t three = board.At(0, 2).id, four = board.At(1, 0).id, two = board.At(2, 0).id;
  board.ApplyGravity(f.events);
  auto rows = f.Rows();
  // Column 0: the three blocks drop one cell, in order; the top is refilled.
  EXPECT_EQ(board.At(0, 3).id, three);
  EXPECT_EQ(std::string() + rows[1][0] + rows[2][0] + rows[3][0], "123");
  EXPECT_NE(rows[0][0], ' ');
  // Column 1: the block above the stone stays, and nothing refills below the stone.
  EXPECT_EQ(board.At(1, 0).id, four);
  EXPECT_EQ(std::string() + rows[1][1] + rows[2][1] + rows[3][1], "s  ");
  // Column 2: the block falls through the hole into the empty cell below it.
  EXPECT_EQ(board.At(2, 2).id, two);
  EXPECT_EQ(std::string() + rows[1][2] + rows[3][2], ".5");
  EXPECT_NE(rows[0][2], ' ');
  EXPECT_EQ(f.Count(BoardEvent::Type::Moved), 4);
  EXPECT_EQ(f.Count(BoardEvent::Type::Spawned), 2);
  for (const BoardEvent& e : f.events)
    if (e.type == BoardEvent::Type::Spawned) {
      EXPECT_EQ(e.drop, 1);
    }
}

TEST(Match3BoardTest, TilesFallThroughAHoleIntoTheEmptyCellBelowIt) {
  Fixture f({"1", ".", " "});
  Board& board = f.Make();
  board.ApplyGravity(f.events);
  EXPECT_EQ(f.Rows()[1], ".");
  EXPECT_EQ(f.Rows()[2], "1");
  ASSERT_EQ(f.Count(BoardEvent::Type::Moved), 1);
  EXPECT_EQ(f.events[0].from, 0);
  EXPECT_EQ(f.events[0].index, 2);
}

TEST(Match3BoardTest, RefillDrawsOnlyTheLevelsColours) {
  Fixture f({"????", "????"});
  f.level.availableColors = {ColorBlockType::ColorBlock4, ColorBlockType::ColorBlock6};
  Board& board = f.Make();
  for (auto& t : board.tiles) t = {};
  board.ApplyGravity(f.events);
  for (const auto& row : f.Rows())
    for (char c : row) EXPECT_TRUE(c == '4' || c == '6') << row;
  // Stacked from the top: the first cell of a column starts highest.
  std::vector<int32_t> drops;
  for (const BoardEvent& e : f.events)
    if (e.type == BoardEvent::Type::Spawned && e.index % 4 == 0) drops.push_back(e.drop);
  EXPECT_EQ(drops, (std::vector<int32_t>{2, 1}));
}

TEST(Match3BoardTest, NewBlocksAreCollectablesUntilTheGoalsHaveEnough) {
  Fixture f({"c??", "???"});
  for (int amount : {3, 2}) {
    auto goal = std::make_shared<CollectBlockGoal>();
    goal->blockType = BlockType::Collectable;
    goal->amount = amount;
    f.level.goals.push_back(goal);
  }
  f.level.collectableChance = 100;
  Board& board = f.Make();
  EXPECT_EQ(board.neededCollectables, 5);
  EXPECT_EQ(board.generatedCollectables, 1);  // the one in the level file counts
  int collectables = 0;
  for (int i = 0; i < 10; ++i) collectables += board.CreateNewBlock().IsBlock(BlockType::Collectable);
  EXPECT_EQ(collectables, 4);
  EXPECT_EQ(board.generatedCollectables, 5);
}

TEST(Match3BoardTest, CollectablesLeaveFromTheBottomPastHoles) {
  Fixture f({"c1c", "2c3", "3.."});
  Board& board = f.Make();
  int32_t left = board.CheckForCollectables(f.events);
  // Column 1: the collectable sits on a hole, which is passed over; columns 0 and 2 have a
  // colour block as their lowest tile.
  EXPECT_EQ(left, 1);
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"c1c", "2 3", "3.."}));
  EXPECT_EQ(f.state.collectedBlocks.At(BlockType::Collectable), 1);
  EXPECT_EQ(f.state.score, 0);  // leaving scores nothing
}

// ---- hints and regeneration -------------------------------------------------------------------

TEST(Match3BoardTest, HintFindsAGroupWithABlockOutsideIce) {
  // Two groups of 1s: the left one is wholly under ice, the right one has a free block.
  Fixture f({"1231", "1314", "3413"}, {"####", "####", "##.#"});
  Board& board = f.Make();
  bool dead = true;
  std::vector<int32_t> hint = board.FindRandomMatch(dead);
  EXPECT_FALSE(dead);
  std::sort(hint.begin(), hint.end());
  EXPECT_EQ(hint, (std::vector<int32_t>{6, 10}));
}

TEST(Match3BoardTest, BoardWithoutAnyUsableGroupIsDead) {
  struct Case {
    std::vector<std::string> board, ice;
  };
  const Case cases[] = {{{"1231", "2312", "3b23"}, {}},                         // no group at all
                        {{"1231", "1312", "3b23"}, {"####", "####", "####"}}};  // its only group is iced
  for (const Case& c : cases) {
    Fixture f(c.board, c.ice);
    Board& board = f.Make();
    bool dead = false;
    EXPECT_TRUE(board.FindRandomMatch(dead).empty());
    EXPECT_TRUE(dead);
  }
}

TEST(Match3BoardTest, HintSearchOnABoardWithoutTilesEndsWithoutRegenerating) {
  Fixture f({"11"});
  Board& board = f.Make();
  board.Tap(0, f.events);
  bool dead = true;
  EXPECT_TRUE(board.FindRandomMatch(dead).empty());
  EXPECT_FALSE(dead);
}

TEST(Match3BoardTest, RegenerationRecoloursOnlyColourBlocks) {
  const std::string start =
      "1H2s"
      "c.3b"
      "2314";
  Fixture f({start.substr(0, 4), start.substr(4, 4), start.substr(8, 4)}, {"#...", "....", "...."});
  Board& board = f.Make();
  std::vector<int32_t> idsBefore;
  for (const auto& t : board.tiles) idsBefore.push_back(t.id);
  board.Regenerate(f.events);
  for (int32_t i = 0; i < board.size(); ++i) {
    bool colour = start[i] >= '1' && start[i] <= '6';
    EXPECT_EQ(board.At(i).id != idsBefore[i], colour) << "cell " << i;
    if (colour) {
      EXPECT_TRUE(board.At(i).IsColorBlock()) << "cell " << i;
    } else {
      EXPECT_EQ(Char(board.At(i)), start[i]) << "cell " << i;
    }
  }
  EXPECT_TRUE(board.HasIce(0));
  EXPECT_EQ(f.Count(BoardEvent::Type::Replaced), 7);
}

// ---- set-up -------------------------------------------------------------------------------------

TEST(Match3BoardTest, RandomCellsDrawFromTheLevelsColoursOnly) {
  Fixture f({"??????", "??????", "??????"});
  f.level.availableColors = {ColorBlockType::ColorBlock2, ColorBlockType::ColorBlock5, ColorBlockType::ColorBlock5};
  Board& board = f.Make();
  std::map<char, int> seen;
  for (const auto& row : f.Rows())
    for (char c : row) ++seen[c];
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_GT(seen['5'], seen['2']);  // a colour listed twice is drawn about twice as often
  EXPECT_EQ(seen['2'] + seen['5'], board.size());
}

TEST(Match3BoardTest, LevelsThatCannotBeLaidOutSayWhy) {
  Fixture missing({"1?"});
  missing.level.availableColors.clear();
  Board a(missing.level, missing.config, missing.state, missing.random);
  EXPECT_NE(a.Build().find("availableColors is empty"), std::string::npos);
  Fixture short_({"12", "21"});
  short_.level.tiles.pop_back();
  Board b(short_.level, short_.config, short_.state, short_.random);
  EXPECT_NE(b.Build().find("tiles holds 3 cells"), std::string::npos);
}

TEST(Match3BoardTest, SameSeedSameGame) {
  auto play = [](uint64_t seed) {
    Fixture f({"??????", "??????", "??????", "??????"}, {}, seed);
    Board& board = f.Make();
    for (int32_t i = 0; i < board.size(); ++i) {
      board.Tap(i, f.events);
      board.ApplyGravity(f.events);
    }
    return f.Rows();
  };
  EXPECT_EQ(play(11), play(11));
  EXPECT_NE(play(11), play(12));
}

}  // namespace
