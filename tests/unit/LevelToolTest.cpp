// The level tools: the bot on small fixture levels (goal-first choice, stars, the award of
// boosters, the clock of timed levels, regeneration, penalties), the generator (same plan,
// same files; files the game loads; the tuning rules), plan errors, and the curve check.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "match3/JsonSerializer.h"
#include "match3/LevelFlow.h"
#include "tools/levels/DifficultyCurve.h"
#include "tools/levels/LevelBot.h"
#include "tools/levels/LevelFiles.h"
#include "tools/levels/LevelGenerator.h"
#include "tools/levels/LevelPlan.h"
#include "tools/levels/Simulation.h"

using namespace pq;
using namespace pqlevels;

namespace {

// A level from rows of cells: 1-6 colour blocks, ? a random colour.
Level FixtureLevel(const std::vector<std::string>& rows, LimitType limitType, int32_t limit,
                   std::vector<std::shared_ptr<Goal>> goals) {
  // The cells go into the level row by row from the top. The width is that of the first row, so
  // there must be at least one row and all rows must be equally long.
  Level level;
  level.id = 1;
  level.height = static_cast<int32_t>(rows.size());
  level.width = static_cast<int32_t>(rows[0].size());
  for (const std::string& row : rows)
    for (char c : row) {
      auto cell = std::make_shared<BlockTile>();
      // '1' becomes 0 and '4' becomes 3, so this relies on BlockType starting with the six colours
      // in order.
      cell->type = c == '?' ? BlockType::RandomBlock : static_cast<BlockType>(c - '1');
      level.tiles.push_back(cell);
    }
  level.limitType = limitType;
  level.limit = limit;
  level.goals = std::move(goals);
  // Blocks that fall in are of colours 5 and 6 only, so they never add to a group of 1s or 2s or
  // help a goal that collects them. A test that needs other colours replaces this list.
  level.availableColors = {ColorBlockType::ColorBlock5, ColorBlockType::ColorBlock6};
  // At the 10 points a tile of Config(), the thresholds stand for one, two and three blocks.
  level.score1 = 10;
  level.score2 = 20;
  level.score3 = 30;
  return level;
}

std::shared_ptr<Goal> Collect(BlockType type, int32_t amount) {
  auto g = std::make_shared<CollectBlockGoal>();
  g->blockType = type;
  g->amount = amount;
  return g;
}

std::shared_ptr<Goal> Score(int32_t score) {
  auto g = std::make_shared<ReachScoreGoal>();
  g->score = score;
  return g;
}

// Plain scores that can be added up by hand: 10 for a tile and 60 for a dynamite, so points from
// awarded boosters stand out from those of blocks.
GameConfiguration Config() {
  GameConfiguration c;
  c.defaultTileScore = 10;
  TileScoreOverride dynamite;
  dynamite.kind = TileScoreOverride::Kind::Booster;
  dynamite.boosterType = BoosterType::Dynamite;
  dynamite.score = 60;
  c.tileScoreOverrides.push_back(dynamite);
  return c;
}

// Two moves: a group of three 1s (more points) and a pair of 2s (the goal).
Level GoalPairLevel(int32_t limit) {
  // The 2s are one above the other in the last column and the 1s lie side by side in the top row;
  // 3, 4 and 5 stand alone. The pair is worth 20 points and wins, the three are worth 30 and do
  // not.
  return FixtureLevel({"1112", "3452"}, LimitType::Moves, limit, {Collect(BlockType::Block2, 2)});
}

}  // namespace

// ---- the bot ------------------------------------------------------------------------------------

TEST(LevelToolTest, GreedyPlaysForTheGoalAndGetsTheStarsLevelFlowGives) {
  // With a single move the first choice decides the play: whoever takes the 1s has no move left
  // for the goal.
  LevelBot bot(GoalPairLevel(1), Config());
  int randomWins = 0;
  for (int k = 0; k < 20; ++k) {
    // The seed is made from the base seed, the level id, the number of the play and the player, so
    // each of the twenty plays draws its own random numbers.
    PlayResult greedy = bot.Play(Player::Greedy, LevelBot::PlaySeed(3, 1, k, Player::Greedy));
    EXPECT_TRUE(greedy.won);
    EXPECT_EQ(greedy.movesUsed, 1);
    EXPECT_EQ(greedy.score, 20);  // two blocks of 10 points
    EXPECT_EQ(greedy.stars, 2);   // exactly score2
    PlayResult random = bot.Play(Player::Random, LevelBot::PlaySeed(3, 1, k, Player::Random));
    randomWins += random.won;
    // A lost play took the 1s, whose 30 points would reach even score3, but stars are paid for a
    // win only.
    if (!random.won) {
      EXPECT_EQ(random.stars, 0);
    }
  }
  EXPECT_GT(randomWins, 0);
  EXPECT_LT(randomWins, 20) << "the random player should sometimes take the bigger group";
}

TEST(LevelToolTest, MovesLeftBecomeBoostersWhosePointsCount) {
  // One of the four moves wins the level, which leaves three to be turned into dynamites.
  Level level = GoalPairLevel(4);
  level.awardBoostersWithRemainingMoves = true;
  level.awardedBoosterType = BoosterType::Dynamite;
  // The goal's 20 points are short of 100, but with at least 180 from three dynamites the score is
  // 200 or more. The second star can therefore come only from the award, and 100000 keeps the
  // third out of reach.
  level.score2 = 100;
  level.score3 = 100000;
  // The same level without the award, played on the same seed, shows that the extra points come
  // from nothing else.
  Level plain = level;
  plain.awardBoostersWithRemainingMoves = false;
  for (int k = 0; k < 5; ++k) {
    const uint64_t seed = LevelBot::PlaySeed(5, 1, k, Player::Greedy);
    PlayResult r = LevelBot(level, Config()).Play(Player::Greedy, seed);
    ASSERT_TRUE(r.won);
    EXPECT_EQ(r.awardedBoosters, 3);   // 4 moves, 1 used
    EXPECT_GE(r.awardPoints, 3 * 60);  // each dynamite is destroyed, at least
    // The award points are added to the score exactly once, on top of the two blocks.
    EXPECT_EQ(r.score, 20 + r.awardPoints);
    EXPECT_EQ(r.stars, 2);
    PlayResult without = LevelBot(plain, Config()).Play(Player::Greedy, seed);
    EXPECT_EQ(without.awardedBoosters, 0);
    EXPECT_EQ(without.score, 20);
  }
}

TEST(LevelToolTest, TimedLevelsChargeTheSecondsOfEachTap) {
  // Every tap clears the whole one-colour board; the score goal is out of reach, so the play
  // lasts until the time runs out. A tap must come before the level's last second is gone.
  Level level = FixtureLevel({"111", "111", "111"}, LimitType::Time, 10, {Score(1000000)});
  // Without this the refill would bring 5s and 6s, and the board would not stay one group.
  level.availableColors = {ColorBlockType::ColorBlock1};
  struct Case {
    double secondsPerTap;
    int taps;
  };
  // With 10 seconds, six taps of 1.5 s end at 9 and a seventh would come at 10.5. At 2.5 s the
  // fourth tap would fall exactly on 10, which is already too late, so three count. Two taps of 4
  // s end at 8, and one of 11 s never happens.
  for (Case c : {Case{1.5, 6}, Case{2.5, 3}, Case{4.0, 2}, Case{11.0, 0}}) {
    BotOptions options;
    options.secondsPerTap = c.secondsPerTap;
    PlayResult r = LevelBot(level, Config(), options).Play(Player::Greedy, 1);
    EXPECT_FALSE(r.won);
    // Running out of time is an ordinary loss; stuck is kept for a board that never gets a move.
    EXPECT_FALSE(r.stuck);
    EXPECT_EQ(r.taps, c.taps) << c.secondsPerTap << " s per tap";
  }
}

TEST(LevelToolTest, ABoardWithoutMovesIsRegeneratedAtTheCostOfTheWait) {
  // A single cell has no neighbour, so no regeneration can ever produce a group to tap.
  Level moves = FixtureLevel({"?"}, LimitType::Moves, 5, {Score(100)});
  PlayResult r = LevelBot(moves, Config()).Play(Player::Greedy, 1);
  EXPECT_TRUE(r.stuck);
  // A moves level has no clock to end the waiting, so the cap on regenerations in a row ends the
  // play. The number is read from the default options and follows them if they change.
  EXPECT_EQ(r.regenerations, BotOptions{}.maxRegenerationsInARow);
  EXPECT_EQ(r.taps, 0);

  // 5 s for the hint and 2 s for the regeneration: a 20-second level gets two of them.
  Level timed = FixtureLevel({"?"}, LimitType::Time, 20, {Score(100)});
  // Each regeneration costs 7 s: two take 14 of the 20 seconds and a third would end at 21. The
  // clock ends this play before the cap does, so it is lost but not stuck.
  PlayResult t = LevelBot(timed, Config()).Play(Player::Greedy, 1);
  EXPECT_FALSE(t.won);
  EXPECT_FALSE(t.stuck);
  EXPECT_EQ(t.regenerations, 2);
}

TEST(LevelToolTest, OnlyRandomAnyTapsLoneBlocks) {
  Level level = GoalPairLevel(3);
  // The board has lone blocks (3, 4 and 5) from the start, so a player who may tap anything meets
  // a penalty soon.
  level.penalty = 1;
  // Counted over twenty plays each, in the same order as `players`.
  int penalties[3] = {0, 0, 0};
  const Player players[3] = {Player::Greedy, Player::Random, Player::RandomAny};
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 20; ++k)
      penalties[p] += LevelBot(level, Config()).Play(players[p], LevelBot::PlaySeed(1, 1, k, players[p])).penalties;
  EXPECT_EQ(penalties[0], 0);
  EXPECT_EQ(penalties[1], 0);
  EXPECT_GT(penalties[2], 0);
}

TEST(LevelToolTest, APlayRepeatsFromItsSeed) {
  // The score is out of reach, so a play goes on through its twelve moves and every random refill
  // on the way has to repeat.
  Level level = FixtureLevel({"?????", "?????", "?????", "?????", "?????"}, LimitType::Moves, 12, {Score(100000)});
  level.availableColors = {ColorBlockType::ColorBlock1, ColorBlockType::ColorBlock2, ColorBlockType::ColorBlock3};
  LevelBot bot(level, Config());
  for (Player p : {Player::Greedy, Player::Random}) {
    // Both plays use the same bot object, so this also shows that a play leaves nothing behind
    // that changes the next one.
    PlayResult a = bot.Play(p, 99), b = bot.Play(p, 99);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.movesUsed, b.movesUsed);
    EXPECT_EQ(a.regenerations, b.regenerations);
  }
  // The three comparisons change one part of the seed at a time: the number of the play, the
  // player, and the base seed.
  EXPECT_NE(LevelBot::PlaySeed(1, 2, 3, Player::Greedy), LevelBot::PlaySeed(1, 2, 4, Player::Greedy));
  EXPECT_NE(LevelBot::PlaySeed(1, 2, 3, Player::Greedy), LevelBot::PlaySeed(1, 2, 3, Player::Random));
  EXPECT_NE(LevelBot::PlaySeed(1, 2, 3, Player::Greedy), LevelBot::PlaySeed(2, 2, 3, Player::Greedy));
}

// ---- the generator ------------------------------------------------------------------------------

namespace {

// One stage whose three variants go to levels 0, 1 and 2 in order: a score goal with awarded
// boosters, a timed level with ice, and a moves level with collectables, stones and a colour to
// collect. The tests below address these by index, so moving a variant changes what they edit and
// expect. The configuration names three values and leaves the rest to their defaults.
const char* kTinyPlan = R"({
  "levelCount": 3,
  "seed": 4,
  "calibrationPlays": 12,
  "moves": [5, 40],
  "seconds": [20, 120],
  "curve": {"easyLevels": 1, "easyWinRate": 1.0, "first": 0.8, "last": 0.6, "window": [0.0]},
  "configuration": {"numExtraMoves": 5, "numExtraTime": 15, "defaultTileScore": 20},
  "stages": [
    {
      "levels": [0, 2],
      "size": [5, 5],
      "sizeEnd": [6, 6],
      "colors": 3,
      "shapes": ["corners"],
      "offeredBoosters": ["Dynamite"],
      "variants": [
        {"goals": [{"score": 900}], "award": "VerticalBomb"},
        {"limitType": "Time", "ice": "bottom1", "goals": [{"ice": "all"}]},
        {"placedCollectables": 1, "collectableChance": 20, "stones": "pairs", "goals": [{"collectables": 2}, {"collect": "Block2", "amount": 6}]}
      ]
    }
  ]
})";

// The process id keeps test programs running side by side apart. Leftovers are removed and nothing
// is created, so whoever writes to the path has to make the directory.
std::string TempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("pq-leveltool-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  return dir.string();
}

}  // namespace

TEST(LevelToolTest, GenerateGivesTheSameFilesEveryTimeAndTheGameLoadsThem) {
  PlanResult plan = ParsePlan(kTinyPlan);
  ASSERT_TRUE(plan.plan) << plan.error;
  // The two runs differ only in the second argument, 1 against 3, so the levels must not depend on
  // it.
  GenerateResult one = LevelGenerator::Generate(*plan.plan, 1);
  GenerateResult three = LevelGenerator::Generate(*plan.plan, 3);
  ASSERT_EQ(one.error, "");
  ASSERT_EQ(one.levels.size(), 3u);
  ASSERT_EQ(three.levels.size(), 3u);
  std::vector<Level> levels;
  for (size_t i = 0; i < 3; ++i) {
    // Comparing the text that would be written covers all the members that reach a file, with no
    // need to compare them one by one.
    EXPECT_EQ(LevelFiles::LevelText(one.levels[i].level), LevelFiles::LevelText(three.levels[i].level));
    levels.push_back(one.levels[i].level);
  }

  const std::string dir = TempDir("generate");
  std::string error;
  ASSERT_TRUE(LevelFiles::Write(dir, levels, plan.plan->configuration, error)) << error;
  JsonSerializer serializer;
  for (int n = 0; n < 3; ++n) {
    std::ifstream in(dir + "/Levels/" + std::to_string(n) + ".json");
    std::stringstream text;
    text << in.rdbuf();
    auto level = serializer.Deserialize<Level>(text.str(), "Levels/" + std::to_string(n));
    ASSERT_TRUE(level) << serializer.lastError();
    EXPECT_EQ(level->id, n);
    // Writing the loaded level again must give the text of the generated one, so nothing is lost
    // or altered on the way through the file.
    EXPECT_EQ(LevelFiles::LevelText(*level), LevelFiles::LevelText(levels[n]));
  }
  std::ifstream in(dir + "/game_configuration.json");
  std::stringstream text;
  text << in.rdbuf();
  auto config = serializer.Deserialize<GameConfiguration>(text.str(), "game_configuration");
  ASSERT_TRUE(config) << serializer.lastError();
  EXPECT_EQ(config->numExtraMoves, 5);
  EXPECT_EQ(config->boosterNeededMatches.At(BoosterType::ColorBomb), 7);  // defaults are written out
  std::filesystem::remove_all(dir);

  // The tuning: the limit lets the share of calibration plays nearest the plan win, score1 is the
  // score goal when there is one, and the thresholds rise in steps of 50.
  const GeneratedLevel& scoreLevel = one.levels[0];
  EXPECT_EQ(scoreLevel.level.score1, 900);
  EXPECT_TRUE(scoreLevel.level.awardBoostersWithRemainingMoves);
  EXPECT_EQ(one.levels[1].level.limitType, LimitType::Time);
  // Limits of timed levels are whole steps of five seconds.
  EXPECT_EQ(one.levels[1].level.limit % 5, 0);
  for (const GeneratedLevel& g : one.levels) {
    SCOPED_TRACE("level " + std::to_string(g.level.id));
    // From a score1 of 900, for example, score2 is at least 950 and score3 at least 1000.
    EXPECT_GE(g.level.score2, g.level.score1 + 50);
    EXPECT_GE(g.level.score3, g.level.score2 + 50);
    EXPECT_EQ(g.level.score3 % 50, 0);
    // A clamped limit is left out: the range of the plan held it back, so a limit beyond it could
    // come nearer the target.
    if (g.level.limitType == LimitType::Moves && !g.limitClamped) {
      // No limit a move shorter or longer comes nearer the planned win rate on the same plays.
      auto shareWith = [&](int32_t limit) {
        // Only the limit changes. The seeds are those of the calibration, so differences in the
        // share come from the limit and not from luck.
        Level changed = g.level;
        changed.limit = limit;
        LevelBot bot(changed, plan.plan->configuration);
        int wins = 0;
        for (int k = 0; k < plan.plan->calibrationPlays; ++k)
          wins += bot.Play(Player::Greedy, LevelBot::PlaySeed(plan.plan->seed, g.level.id, k, Player::Greedy)).won;
        return static_cast<double>(wins) / plan.plan->calibrationPlays;
      };
      // Checks the replay itself first: if it did not give the recorded rate, the comparisons with
      // the neighbouring limits would mean nothing.
      EXPECT_DOUBLE_EQ(shareWith(g.level.limit), g.tunedWinRate);
      const double gap = std::abs(g.tunedWinRate - g.targetWinRate);
      // Twelve plays allow only steps of a twelfth. For a target of 0.8, ten wins (0.833) miss by
      // 0.033 and nine (0.75) by 0.05, so ten is nearer. The small margin lets a tie pass despite
      // rounding.
      EXPECT_LE(gap, std::abs(shareWith(g.level.limit - 1) - g.targetWinRate) + 1e-9);
      EXPECT_LE(gap, std::abs(shareWith(g.level.limit + 1) - g.targetWinRate) + 1e-9);
    }
    EXPECT_TRUE(g.level.OffersBooster(BoosterType::Dynamite));
    EXPECT_FALSE(g.level.OffersBooster(BoosterType::ColorBomb));
  }
  // easyLevels is 1, so level 0 takes easyWinRate and not the 0.8 with which the curve begins.
  EXPECT_EQ(one.levels[0].targetWinRate, 1.0);  // the easy first level
}

TEST(LevelToolTest, LeastWinningScoreCountsWhatTheGoalsMakeThePlayerClear) {
  GameConfiguration config = Config();  // 10 a tile
  TileScoreOverride ice;
  ice.kind = TileScoreOverride::Kind::Blocker;
  ice.blockerType = BlockerType::Ice;
  ice.score = 50;
  // Ice is worth more than a tile, so a sum that mixed the two up would show.
  config.tileScoreOverrides.push_back(ice);
  auto iceGoal = [](int32_t amount) {
    auto g = std::make_shared<CollectBlockerGoal>();
    g->blockerType = BlockerType::Ice;
    g->amount = amount;
    return g;
  };
  struct Case {
    std::string name;
    std::vector<std::shared_ptr<Goal>> goals;
    int32_t least;
  };
  // Different colours add up: 22 blocks at 10 are 220. For one colour the larger goal covers the
  // smaller, so 6 and 9 give 90. Four ice at 50 and three blocks at 10 make 230. A score goal is
  // not added but sets a floor: 900 beats 50, and 50 beats 30.
  const std::vector<Case> cases = {
      {"two colours", {Collect(BlockType::Block2, 11), Collect(BlockType::Block3, 11)}, 220},
      {"the same colour twice counts once", {Collect(BlockType::Block2, 6), Collect(BlockType::Block2, 9)}, 90},
      {"ice and the blocks under it score apart", {iceGoal(4), Collect(BlockType::Block1, 3)}, 230},
      {"a score goal above the blocks", {Score(900), Collect(BlockType::Block1, 5)}, 900},
      {"blocks above the score goal", {Score(30), Collect(BlockType::Block1, 5)}, 50},
      {"collectables score nothing", {Collect(BlockType::Collectable, 3)}, 0},
  };
  for (const Case& c : cases) {
    // The board has four cells, fewer than several goals ask for; the result follows from the
    // goals and the configuration.
    Level level = FixtureLevel({"12", "34"}, LimitType::Moves, 10, c.goals);
    EXPECT_EQ(LevelGenerator::LeastWinningScore(level, config), c.least) << c.name;
  }
}

// The first star is the one a won level pays: on plays the tuning never saw, by either bot, no
// win of a generated level falls short of score1, and a score goal is the first star itself.
TEST(LevelToolTest, EveryWinOfAGeneratedLevelPaysAStar) {
  Json text = Json::parse(kTinyPlan);
  // Two more collect levels, where the winning scores spread most above what the goals need.
  text["levelCount"] = 5;
  // The stage must cover exactly the new count, since a level that no stage plans is an error.
  // With the two variants added below, each of the five levels gets its own.
  text["stages"][0]["levels"] = {0, 4};
  text["stages"][0]["variants"].push_back(
      Json::parse(R"({"goals": [{"collect": "Block1", "amount": 12}, {"collect": "Block3", "amount": 12}]})"));
  // Both collectables that the goal needs are placed on the board. Collectables score nothing, so
  // the goals of this level guarantee no points at all.
  text["stages"][0]["variants"].push_back(Json::parse(R"({"placedCollectables": 2, "goals": [{"collectables": 2}]})"));
  PlanResult plan = ParsePlan(text.dump());
  ASSERT_TRUE(plan.plan) << plan.error;
  GenerateResult generated = LevelGenerator::Generate(*plan.plan, 2);
  ASSERT_EQ(generated.error, "");
  std::vector<Level> levels;
  for (const GeneratedLevel& g : generated.levels) {
    const Level& level = g.level;
    SCOPED_TRACE("level " + std::to_string(level.id));
    for (const auto& goal : level.goals) {
      if (auto* s = dynamic_cast<const ReachScoreGoal*>(goal.get())) {
        EXPECT_EQ(level.score1, s->score);
      }
    }
    const int32_t least = LevelGenerator::LeastWinningScore(level, plan.plan->configuration);
    // A smaller least score, such as the 0 of the collectables level, sets no bound on score1.
    if (least >= 50) {
      EXPECT_LE(level.score1, least) << "a win may score only " << least;
    }
    levels.push_back(level);
  }
  SimulationOptions options;
  options.plays = 150;
  options.players = {Player::Greedy, Player::Random};
  // The plan uses seed 4, so none of these plays repeats the seeds of the calibration.
  options.seed = 99;
  options.jobs = 2;
  int32_t wins = 0;
  for (const LevelStats& st : Simulation::Run(levels, plan.plan->configuration, options)) {
    EXPECT_EQ(st.winsWithoutStar, 0) << "level " << st.levelId << ", " << PlayerName(st.player);
    wins += st.wins;
  }
  // Five levels, two players and 150 plays make 1500 plays. Without a fair number of wins among
  // them, finding none without a star would prove little.
  EXPECT_GT(wins, 300) << "too few wins to tell";
}

TEST(LevelToolTest, PlanErrorsNameTheirPlace) {
  const Json base = Json::parse(kTinyPlan);
  // Each case makes one edit to a valid plan and names a piece of the message, usually with the
  // path to the faulty member, so that the error leads to the right place in the file.
  struct Case {
    std::string name;
    std::function<void(Json&)> edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"misspelt member", [](Json& j) { j["stagse"] = j["stages"]; }, "stagse: unknown member"},
      {"no stages", [](Json& j) { j.erase("stages"); }, "stages: missing"},
      {"unknown shape", [](Json& j) { j["stages"][0]["shapes"][0] = "circle"; },
       "stages[0].shapes[0]: unknown name \"circle\""},
      {"level not planned", [](Json& j) { j["levelCount"] = 4; }, "no stage plans level 3"},
      {"level planned twice",
       [](Json& j) {
         // The copy still holds the valid stage and only its levels change, so the overlap on
         // level 2 is the one fault. It is appended as stages[1], where the error must point.
         Json extra = j["stages"][0];
         extra["levels"] = {2, 2};
         j["stages"].push_back(extra);
       },
       "stages[1].levels: level 2 is already planned"},
      {"colour not in the level", [](Json& j) { j["stages"][0]["variants"][2]["goals"][1]["collect"] = "Block6"; },
       "stages[0].variants[2]: level 2: a collect goal names Block6"},
      {"ice goal without ice", [](Json& j) { j["stages"][0]["variants"][1]["ice"] = "none"; }, "covers no cell"},
      {"award on a timed level", [](Json& j) { j["stages"][0]["variants"][1]["award"] = "Dynamite"; },
       "stages[0].variants[1].award: only a moves level"},
      {"board too big",
       [](Json& j) {
         j["stages"][0]["size"] = {10, 5};
       },
       "stages[0].size[0]: must be between 3 and 9"},
      {"wrong type", [](Json& j) { j["stages"][0]["colors"] = "four"; },
       "stages[0].colors: expected an integer, got a string"},
      {"two goal kinds", [](Json& j) { j["stages"][0]["variants"][0]["goals"][0]["ice"] = "all"; },
       "goals[0]: a goal names exactly one of"},
      {"collectables never dropped", [](Json& j) { j["stages"][0]["variants"][2]["collectableChance"] = 0; },
       "1 are placed and none are dropped"},
      {"unknown booster", [](Json& j) { j["stages"][0]["offeredBoosters"][0] = "Rocket"; },
       "stages[0].offeredBoosters[0]: unknown name \"Rocket\""},
      {"bad configuration", [](Json& j) { j["configuration"]["defaultZoomLevel"] = "big"; },
       "configuration: defaultZoomLevel: expected a number"},
      {"first star for the better plays only",
       [](Json& j) {
         // The double braces make an object with the member "first"; single braces would make an
         // array of two values.
         j["stars"] = {{"first", 0.1}};
       },
       "stars.first: must be between 0 and"},
      {"stars out of order",
       [](Json& j) {
         // Each share is given on its own and only their order is wrong, since the third star may
         // not be set below the second.
         j["stars"] = {{"second", 0.9}, {"third", 0.5}};
       },
       "stars.third: must not be below second"},
      {"not an object", [](Json& j) { j = Json::array(); }, "expected an object"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that edits do not pile up and hide one another.
    Json plan = base;
    c.edit(plan);
    PlanResult r = ParsePlan(plan.dump());
    EXPECT_FALSE(r.plan.has_value()) << c.name;
    // A substring is enough, so the rest of the wording may change without breaking the test.
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.name << ": " << r.error;
  }
  EXPECT_NE(ParsePlan("{\"levelCount\": 3,").error.find("not valid JSON"), std::string::npos);
  EXPECT_NE(LoadPlan("/nonexistent/plan.json").error.find("cannot read the plan"), std::string::npos);
}

TEST(LevelToolTest, CutOffPlansAreRefusedWithoutCrashing) {
  const std::string text = kTinyPlan;
  // Prefixes of 0, 7, 14 and so on characters, the empty text included. Each lacks at least the
  // closing brace, so none can be a valid plan, and each must come back with an error text.
  for (size_t n = 0; n < text.size(); n += 7) {
    PlanResult r = ParsePlan(text.substr(0, n));
    EXPECT_FALSE(r.plan.has_value()) << n;
    EXPECT_FALSE(r.error.empty()) << n;
  }
  EXPECT_TRUE(ParsePlan(text).plan.has_value());
}

// ---- the curve check ---------------------------------------------------------------------------

TEST(LevelToolTest, CurveCheckWantsAFallingCurveWithRests) {
  // A sawtooth falling from 0.95 to 0.45 over 45 levels in windows of 15, each hard level
  // followed at once by a rest.
  auto sawtooth = [] {
    std::vector<double> rates;
    for (int n = 0; n < 45; ++n) {
      // The base loses about 0.011 a level, or 0.17 from one window of 15 to the next. Every third
      // level lies 0.2 lower: level 2 has about 0.73 between neighbours near 0.94 and 0.92.
      double base = 0.95 - 0.5 * n / 44.0;
      rates.push_back(n % 3 == 2 ? base - 0.2 : base);
    }
    return rates;
  };
  EXPECT_TRUE(DifficultyCurve::Check(sawtooth()).empty());

  std::vector<double> flat(45, 0.7);
  EXPECT_FALSE(DifficultyCurve::Check(flat).empty()) << "no overall fall";

  std::vector<double> bump = sawtooth();
  // The first window averages about 0.80 and the second 0.63; raised by 0.3 the second comes to
  // 0.93, easier than the one before it.
  for (int n = 15; n < 30; ++n) bump[n] += 0.3;
  EXPECT_FALSE(DifficultyCurve::Check(bump).empty()) << "a window much easier than the one before";

  std::vector<double> noRest = sawtooth();
  // The levels around here would have a base near 0.6, so 0.2 is far below the curve, and the
  // levels that should be rests are hard as well.
  for (int n = 31; n < 35; ++n) noRest[n] = 0.2;  // four hard levels in a row
  auto problems = DifficultyCurve::Check(noRest);
  ASSERT_FALSE(problems.empty());
  // The first problem must name the level where the hard run begins.
  EXPECT_NE(problems[0].find("level 31"), std::string::npos) << problems[0];
}
