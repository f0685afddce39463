// The shipped levels (assets/Levels) and game configuration: every file loads the way the
// game loads it and lays out a board, every level can be won by the greedy bot, the first
// levels are easy, the difficulty rises over the game with rests after the hard levels, and a
// won level pays a star.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "engine/Resources.h"
#include "match3/Board.h"
#include "match3/JsonSerializer.h"
#include "tools/levels/DifficultyCurve.h"
#include "tools/levels/LevelGenerator.h"
#include "tools/levels/Simulation.h"

using namespace pq;
using namespace pqlevels;

namespace {

constexpr int kLevelFiles = 225;

struct Shipped {
  std::vector<Level> levels;
  GameConfiguration config;
  std::vector<std::string> errors;
};

// Reads the files through the game's resources and serializer, as the scene does.
Shipped LoadShipped() {
  Shipped s;
  engine::Resources resources;
  resources.SetAssetsDir(PQ_ASSETS_DIR);
  JsonSerializer serializer;
  auto configText = resources.LoadText("game_configuration");
  if (!configText) {
    s.errors.push_back("game_configuration: no such resource");
  } else if (auto config = serializer.Deserialize<GameConfiguration>(*configText, "game_configuration")) {
    s.config = *config;
  } else {
    s.errors.push_back(serializer.lastError());
  }
  for (int n = 0; n < kLevelFiles; ++n) {
    const std::string name = "Levels/" + std::to_string(n);
    auto text = resources.LoadText(name);
    if (!text) {
      s.errors.push_back(name + ": no such resource");
      continue;
    }
    auto level = serializer.Deserialize<Level>(*text, name);
    if (!level) {
      s.errors.push_back(serializer.lastError());
      continue;
    }
    s.levels.push_back(*level);
  }
  return s;
}

const Shipped& Files() {
  static const Shipped shipped = LoadShipped();
  return shipped;
}

bool IsHole(const Level& level, int x, int y) {
  auto* block = dynamic_cast<const BlockTile*>(level.tiles[x + y * level.width].get());
  return block && block->type == BlockType::Empty;
}

}  // namespace

TEST(LevelFilesTest, EveryFileLoadsAndLaysOutABoard) {
  const Shipped& s = Files();
  for (const auto& e : s.errors) ADD_FAILURE() << e;
  ASSERT_EQ(s.levels.size(), static_cast<size_t>(kLevelFiles));
  engine::Resources resources;
  resources.SetAssetsDir(PQ_ASSETS_DIR);
  EXPECT_FALSE(resources.LoadText("Levels/225").has_value()) << "the game cycles through exactly 225 files";

  EXPECT_EQ(s.config.numExtraMoves, 5);
  EXPECT_EQ(s.config.numExtraTime, 15);
  EXPECT_GT(s.config.defaultTileScore, 0);
  EXPECT_GT(s.config.defaultZoomLevel, 0.0f);

  for (int n = 0; n < kLevelFiles; ++n) {
    const Level& level = s.levels[n];
    SCOPED_TRACE("Levels/" + std::to_string(n));
    EXPECT_EQ(level.id, n);
    EXPECT_GE(level.width, 5);
    EXPECT_LE(level.width, 9);
    EXPECT_LE(level.height, 9);
    EXPECT_GT(level.limit, 0);
    EXPECT_FALSE(level.goals.empty());
    EXPECT_LT(level.score1, level.score2);
    EXPECT_LT(level.score2, level.score3);
    EXPECT_GT(level.score1, 0);
    // The score goal the game shows is score1, and a win meets it; without one, score1 is no
    // more than what the goals make any win score.
    for (const auto& goal : level.goals) {
      if (auto* g = dynamic_cast<const ReachScoreGoal*>(goal.get())) {
        EXPECT_EQ(level.score1, g->score);
      }
    }
    const int32_t least = pqlevels::LevelGenerator::LeastWinningScore(level, s.config);
    if (least >= 50) {
      EXPECT_LE(level.score1, least);
    }
    // The scene needs an entry for each of the four purchasable boosters.
    for (BoosterType t : EnumMembers<BoosterType>()) EXPECT_TRUE(level.availableBoosters.Contains(t));
    // Holes form shapes mirrored left to right.
    for (int y = 0; y < level.height; ++y)
      for (int x = 0; x < level.width; ++x)
        EXPECT_EQ(IsHole(level, x, y), IsHole(level, level.width - 1 - x, y)) << "cell " << x << "," << y;

    GameState state;
    state.Reset();
    engine::Random random(static_cast<uint64_t>(n));
    Board board(level, s.config, state, random);
    EXPECT_EQ(board.Build(), "");
  }
}

TEST(LevelFilesTest, GreedyBotWinsEveryLevel) {
  const Shipped& s = Files();
  ASSERT_EQ(s.levels.size(), static_cast<size_t>(kLevelFiles));
  SimulationOptions options;
  options.plays = 50;
  options.stopAtFirstWin = true;
  for (const LevelStats& st : Simulation::Run(s.levels, s.config, options))
    EXPECT_GE(st.wins, 1) << "level " << st.levelId << " was not won in " << st.plays << " greedy plays";
}

TEST(LevelFilesTest, FirstTenLevelsAreEasy) {
  const Shipped& s = Files();
  ASSERT_GE(s.levels.size(), 10u);
  SimulationOptions options;
  options.plays = 50;
  std::vector<Level> first(s.levels.begin(), s.levels.begin() + 10);
  for (const LevelStats& st : Simulation::Run(first, s.config, options))
    EXPECT_GE(st.winRate(), 0.9) << "level " << st.levelId;
}

// The curve is checked in three parts of five windows each, so that each part stays short in
// a sanitizer build; together they check every window. The same plays count the wins that
// paid no star.
void CheckCurveWindows(int first, int last) {
  const Shipped& s = Files();
  ASSERT_EQ(s.levels.size(), static_cast<size_t>(kLevelFiles));
  const CurveRules rules;
  std::vector<Level> measured;
  for (int n : DifficultyCurve::LevelsRead(kLevelFiles, rules, first, last)) measured.push_back(s.levels[n]);
  SimulationOptions options;
  options.plays = 50;
  std::vector<double> rates(kLevelFiles, std::nan(""));
  int32_t wins = 0, starless = 0;
  for (const LevelStats& st : Simulation::Run(measured, s.config, options)) {
    rates[st.levelId] = st.winRate();
    wins += st.wins;
    starless += st.winsWithoutStar;
  }
  for (const std::string& problem : DifficultyCurve::Check(rates, rules, first, last)) ADD_FAILURE() << problem;
  // On plays the tuning never saw, practically every win earns at least one star.
  EXPECT_LE(starless * 200, wins) << starless << " of " << wins << " wins paid no star";
}

TEST(LevelFilesTest, DifficultyRisesWithRestsInLevels0To74) { CheckCurveWindows(0, 4); }
TEST(LevelFilesTest, DifficultyRisesWithRestsInLevels75To149) { CheckCurveWindows(5, 9); }
TEST(LevelFilesTest, DifficultyRisesWithRestsInLevels150To224) { CheckCurveWindows(10, 14); }
