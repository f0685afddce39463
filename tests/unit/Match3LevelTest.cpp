// Level and configuration files: the JSON form round-trips, malformed files fail with a
// message that names the place, and the small rules of the records (scores, zoom, goals,
// game state) hold.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "match3/FileUtils.h"
#include "match3/GameConfiguration.h"
#include "match3/GameState.h"
#include "match3/Level.h"

using namespace pq;

namespace {

// A small level with every kind of cell, goal and enumeration the format has.
const char* kLevelText = R"({
  "id": 12, "width": 3, "height": 2,
  "tiles": [
    {"$type": "BlockTile", "blockerType": "None", "type": "RandomBlock"},
    {"$type": "BlockTile", "blockerType": "Ice", "type": "Block3"},
    {"$type": "BoosterTile", "blockerType": "None", "type": "ColorBomb"},
    {"$type": "BlockTile", "blockerType": "None", "type": "Empty"},
    {"$type": "BlockTile", "blockerType": "None", "type": "Stone"},
    {"$type": "BlockTile", "blockerType": "Ice", "type": "Collectable"}
  ],
  "limitType": "Time", "limit": 90, "penalty": 3,
  "goals": [
    {"$type": "ReachScoreGoal", "score": 1500},
    {"$type": "CollectBlockGoal", "blockType": "Collectable", "amount": 4},
    {"$type": "CollectBlockerGoal", "blockerType": "Ice", "amount": 2}
  ],
  "availableColors": ["ColorBlock1", "ColorBlock4", "ColorBlock6"],
  "score1": 1500, "score2": 3000, "score3": 4500,
  "awardBoostersWithRemainingMoves": true, "awardedBoosterType": "Dynamite",
  "collectableChance": 25,
  "availableBoosters": {"HorizontalBomb": true, "VerticalBomb": false, "Dynamite": true, "ColorBomb": false}
})";

// Turns a failed parse into a default Level, so the return value alone can't tell a failure from
// an empty level. Callers that care pass error, which is overwritten on both outcomes and is
// expected to be "" after a success.
Level Parse(const std::string& text, std::string* error = nullptr) {
  JsonSerializer serializer;
  auto level = serializer.Deserialize<Level>(text, "Levels/12");
  if (error) *error = serializer.lastError();
  return level ? *level : Level{};
}

TEST(Match3LevelTest, LevelFileReadsEveryField) {
  std::string error;
  Level level = Parse(kLevelText, &error);
  // Fatal on purpose: after a failed parse the level has no tiles, and the indexing below would
  // run past the end.
  ASSERT_EQ(error, "");
  EXPECT_EQ(level.id, 12);
  ASSERT_EQ(level.tiles.size(), 6u);
  // The cells are held through pointers to a common base, so the cast proves that "$type" chose
  // the right derived class and not just that a cell exists.
  auto* random = dynamic_cast<BlockTile*>(level.tiles[0].get());
  ASSERT_NE(random, nullptr);
  EXPECT_EQ(random->type, BlockType::RandomBlock);
  EXPECT_EQ(level.tiles[1]->blockerType, BlockerType::Ice);
  auto* booster = dynamic_cast<BoosterTile*>(level.tiles[2].get());
  ASSERT_NE(booster, nullptr);
  EXPECT_EQ(booster->type, BoosterType::ColorBomb);
  EXPECT_EQ(level.limitType, LimitType::Time);
  EXPECT_EQ(level.penalty, 3);
  ASSERT_EQ(level.goals.size(), 3u);
  EXPECT_NE(dynamic_cast<CollectBlockerGoal*>(level.goals[2].get()), nullptr);
  // The 4 is the amount of the Collectable goal. It is neither the number of Collectable cells,
  // which is one here, nor a sum that takes in the 2 of the Ice goal.
  EXPECT_EQ(level.NeededCollectables(), 4);
  EXPECT_EQ(level.availableColors,
            (std::vector<ColorBlockType>{ColorBlockType::ColorBlock1, ColorBlockType::ColorBlock4,
                                         ColorBlockType::ColorBlock6}));
  EXPECT_TRUE(level.awardBoostersWithRemainingMoves);
  EXPECT_EQ(level.awardedBoosterType, BoosterType::Dynamite);
  EXPECT_TRUE(level.OffersBooster(BoosterType::Dynamite));
  // ColorBomb is listed in the file with the value false, so being present as a key is not enough
  // to be offered.
  EXPECT_FALSE(level.OffersBooster(BoosterType::ColorBomb));
}

// Two comparisons are needed. Comparing the two parsed levels shows that writing and reading
// agree, but a member dropped on the first read would be missing from both; only the check against
// the source text catches that.
TEST(Match3LevelTest, LevelRoundTripsThroughItsJson) {
  Level first = Parse(kLevelText);
  std::string written = LevelToJson(first).dump(2);
  std::string error;
  Level second = Parse(written, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(LevelToJson(second), LevelToJson(first));
  // Parsing and dumping the source again removes its line breaks and spacing, so the strings
  // differ only if members, values or their order differ.
  EXPECT_EQ(LevelToJson(second).dump(), pq::Json::parse(kLevelText).dump());  // same members, same order
}

// Each broken text is the good level with a single edit, apart from the truncated first one, so
// the reported message can only come from that edit.
TEST(Match3LevelTest, MalformedLevelsFailWithAMessageNamingThePlace) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  std::string good = kLevelText;
  // Changes the first occurrence only, and from must occur in the level: otherwise find returns
  // npos and std::string::replace throws. The search text therefore carries enough context to be
  // unique; "Dynamite" alone would hit awardedBoosterType, while "Dynamite": true hits the booster
  // dictionary.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Indices in the messages count from zero, so the second cell is tiles[1]. Raising the height to
  // 3 asks for 3 x 3 = 9 cells while 6 are listed, and 3000000000 is above the 32-bit maximum of
  // 2147483647.
  const Case cases[] = {
      {"not JSON", "{\"id\": 1,", "Levels/12: not valid JSON"},
      {"unknown block type", replace("\"Block3\"", "\"Blok3\""), "tiles[1].type: unknown BlockType \"Blok3\""},
      {"unknown cell kind", replace("\"BoosterTile\"", "\"PowerTile\""), "tiles[2]: unknown cell kind \"PowerTile\""},
      {"missing kind tag", replace("\"$type\": \"BoosterTile\", ", ""), "tiles[2]: missing the kind member \"$type\""},
      {"wrong value type", replace("\"limit\": 90", "\"limit\": \"90\""), "limit: expected an integer, got a string"},
      {"unknown goal kind", replace("\"ReachScoreGoal\"", "\"ReachGoal\""), "goals[0]: unknown goal kind"},
      {"unknown dictionary key", replace("\"Dynamite\": true", "\"Dinamite\": true"),
       "availableBoosters: unknown BoosterType key \"Dinamite\""},
      {"unknown member", replace("\"penalty\"", "\"penalti\""), "penalti: unknown member"},
      {"too few cells", replace("\"height\": 2", "\"height\": 3"), "tiles holds 6 cells, width x height is 9"},
      {"colours missing", replace("[\"ColorBlock1\", \"ColorBlock4\", \"ColorBlock6\"]", "[]"),
       "tiles[0] is a RandomBlock but availableColors is empty"},
      {"integer too large", replace("\"limit\": 90", "\"limit\": 3000000000"),
       "limit: integer out of the 32-bit range"},
  };
  for (const Case& c : cases) {
    // A new serializer for each case, so that a message left by the previous case can't satisfy
    // this one.
    JsonSerializer serializer;
    EXPECT_FALSE(serializer.Deserialize<Level>(c.text, "Levels/12").has_value()) << c.name;
    EXPECT_NE(serializer.lastError().find(c.message), std::string::npos) << c.name << ": " << serializer.lastError();
    // rfind with position 0 looks at the start of the string only, which makes this a test that
    // the message begins with the resource name.
    EXPECT_EQ(serializer.lastError().rfind("Levels/12: ", 0), 0u) << c.name;
  }
}

// Configuration files are read more leniently than levels: an unknown member, which makes a level
// fail, is accepted here, and members left out keep their defaults. A known member with a wrong
// type still fails, as the end of the test shows.
TEST(Match3LevelTest, ConfigurationKeepsDefaultsAndIgnoresUnknownMembers) {
  JsonSerializer serializer;
  auto config = serializer.Deserialize<GameConfiguration>(R"({
    "numExtraMoves": 5, "numExtraTime": 15, "defaultTileScore": 10, "someFutureSetting": [1, 2],
    "tileScoreOverrides": [
      {"$type": "BlockScore", "type": "Ball", "score": 40},
      {"$type": "BlockScore", "type": "Ball", "score": 99},
      {"$type": "BoosterScore", "type": "ColorBomb", "score": 200},
      {"$type": "BlockerScore", "type": "Ice", "score": 30}
    ],
    "boosterNeededMatches": {"Dynamite": 8},
    "defaultZoomLevel": 1.25,
    "resolutionOverrides": [{"name": "tablet", "width": 1080, "height": 1920, "zoomLevel": 1.5}]
  })",
                                                          "game_configuration");
  ASSERT_TRUE(config.has_value()) << serializer.lastError();
  EXPECT_EQ(config->numExtraMoves, 5);
  EXPECT_EQ(config->GetBlockScore(BlockType::Ball), 40);  // the first override of the kind
  // Block1 has no override, so it gets defaultTileScore, 10. Dynamite below falls back in the same
  // way.
  EXPECT_EQ(config->GetBlockScore(BlockType::Block1), 10);
  EXPECT_EQ(config->GetBoosterScore(BoosterType::ColorBomb), 200);
  EXPECT_EQ(config->GetBoosterScore(BoosterType::Dynamite), 10);
  EXPECT_EQ(config->GetBlockerScore(BlockerType::Ice), 30);
  // Entries the file names change; the others keep their defaults and their order.
  std::vector<std::pair<BoosterType, int32_t>> matches(config->boosterNeededMatches.begin(),
                                                       config->boosterNeededMatches.end());
  // Compared as a sequence, so order counts: Dynamite changes from its default 6 to 8 but stays
  // third instead of moving to the front or the end.
  EXPECT_EQ(matches, (std::vector<std::pair<BoosterType, int32_t>>{{BoosterType::HorizontalBomb, 5},
                                                                   {BoosterType::VerticalBomb, 5},
                                                                   {BoosterType::Dynamite, 8},
                                                                   {BoosterType::ColorBomb, 7}}));
  // Zoom: an exact screen size only (the rotated size does not count).
  EXPECT_FLOAT_EQ(config->GetZoomLevel(1080, 1920), 1.5f);
  EXPECT_FLOAT_EQ(config->GetZoomLevel(1920, 1080), 1.25f);
  EXPECT_FLOAT_EQ(config->GetZoomLevel(720, 1280), 1.25f);

  // The two written forms are compared with each other, not with the input, because the input
  // leaves out members that have defaults and contains an unknown one.
  auto round = serializer.Deserialize<GameConfiguration>(GameConfigurationToJson(*config).dump(), "copy");
  ASSERT_TRUE(round.has_value()) << serializer.lastError();
  EXPECT_EQ(GameConfigurationToJson(*round), GameConfigurationToJson(*config));

  EXPECT_FALSE(
      serializer.Deserialize<GameConfiguration>(R"({"defaultZoomLevel": "big"})", "game_configuration").has_value());
  // Compared whole to pin the layout of a message: resource name, then member, then problem.
  EXPECT_EQ(serializer.lastError(), "game_configuration: defaultZoomLevel: expected a number, got a string");
}

TEST(Match3LevelTest, FreshConfigurationHasTheDocumentedDefaults) {
  GameConfiguration config;
  EXPECT_EQ(config.boosterNeededMatches.At(BoosterType::HorizontalBomb), 5);
  EXPECT_EQ(config.boosterNeededMatches.At(BoosterType::VerticalBomb), 5);
  EXPECT_EQ(config.boosterNeededMatches.At(BoosterType::Dynamite), 6);
  EXPECT_EQ(config.boosterNeededMatches.At(BoosterType::ColorBomb), 7);
  EXPECT_EQ(config.ingameBoosterAmount.At(BoosterType::Dynamite), 1);
  EXPECT_EQ(config.ingameBoosterCost.At(BoosterType::ColorBomb), 100);
  Level level;
  EXPECT_TRUE(level.tiles.empty());
  EXPECT_TRUE(level.availableBoosters.empty());
  EXPECT_EQ(level.limit, 0);
}

TEST(Match3LevelTest, GoalsAgainstTheGameState) {
  GameState state;
  state.collectedBlocks[BlockType::Block2] = 7;  // stale values are cleared by Reset
  state.score = 99;
  state.Reset();
  EXPECT_EQ(state.score, 0);
  // Reset doesn't leave the maps empty: it leaves an entry for each kind, so a count can be read
  // with At before anything has been collected.
  EXPECT_EQ(state.collectedBlocks.size(), 11u);
  EXPECT_EQ(state.collectedBlockers.size(), 2u);
  EXPECT_EQ(state.collectedBlocks.At(BlockType::Block2), 0);

  ReachScoreGoal score;
  score.score = 100;
  CollectBlockGoal blocks;
  blocks.blockType = BlockType::Block2;
  blocks.amount = 3;
  CollectBlockerGoal ice;
  ice.blockerType = BlockerType::Ice;
  ice.amount = 1;
  // Joined with "or", so one goal complete too early fails the check; the "and" below needs all
  // three. The values set in between equal the targets exactly (100, 3 and 1), which shows that
  // reaching a target is enough.
  EXPECT_FALSE(score.IsComplete(state) || blocks.IsComplete(state) || ice.IsComplete(state));
  state.score = 100;
  state.collectedBlocks[BlockType::Block2] = 3;
  state.collectedBlockers[BlockerType::Ice] = 1;
  EXPECT_TRUE(score.IsComplete(state) && blocks.IsComplete(state) && ice.IsComplete(state));
}

// The examples of docs/level-format.md are real files: they load as they are written.
TEST(Match3LevelTest, DocumentedExamplesLoad) {
  // The path goes up from the assets directory, so docs has to stay its sibling.
  std::ifstream in(std::filesystem::path(PQ_ASSETS_DIR) / ".." / "docs" / "level-format.md");
  ASSERT_TRUE(in.good());
  std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> blocks;
  // Collects the text of each fenced JSON block. The 8 skips the opening fence with its language
  // word and line break (3 + 4 + 1 characters), and the search resumes 3 characters on, behind the
  // closing fence.
  for (size_t at = doc.find("```json\n"); at != std::string::npos; at = doc.find("```json\n", at)) {
    at += 8;
    size_t end = doc.find("```", at);
    blocks.push_back(doc.substr(at, end - at));
    at = end + 3;
  }
  // The blocks are told apart by position, level first and configuration second, so another JSON
  // example in the document means changing this test.
  ASSERT_EQ(blocks.size(), 2u);
  JsonSerializer serializer;
  auto level = serializer.Deserialize<Level>(blocks[0], "example level");
  ASSERT_TRUE(level.has_value()) << serializer.lastError();
  EXPECT_EQ(level->tiles.size(), 20u);
  EXPECT_EQ(level->NeededCollectables(), 3);
  auto config = serializer.Deserialize<GameConfiguration>(blocks[1], "example configuration");
  ASSERT_TRUE(config.has_value()) << serializer.lastError();
  EXPECT_EQ(config->GetBlockerScore(BlockerType::Ice), 50);
}

// Gives each test its own assets directory on disk, so that loading goes through real files and
// not through text in memory.
class Match3FileTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = std::filesystem::temp_directory_path() / ("pq-match3-files-" + std::to_string(::getpid()));
    // Creates the parent directory as well. Write depends on this, since an ofstream doesn't
    // create missing directories.
    std::filesystem::create_directories(dir / "Levels");
    E().resources().SetAssetsDir(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    EngineTest::TearDown();
  }
  // The stream is a temporary, destroyed at the end of the statement; that flushes and closes the
  // file before a test reads it.
  void Write(const std::string& path, const std::string& text) { std::ofstream(dir / path) << text; }
  std::filesystem::path dir;
};

TEST_F(Match3FileTest, LoadsResourcesByPathAndReportsMissingOrBadOnes) {
  Write("Levels/12.json", kLevelText);
  // Valid JSON with the wrong kind of root, so the failure comes from the type check and not from
  // the parser.
  Write("Levels/13.json", "[1, 2]");
  // Resource paths carry no extension: "Levels/12" finds the file written as Levels/12.json.
  EXPECT_TRUE(FileUtils::FileExists("Levels/12"));
  EXPECT_FALSE(FileUtils::FileExists("Levels/14"));
  JsonSerializer serializer;
  auto level = FileUtils::LoadJsonFile<Level>(serializer, "Levels/12");
  ASSERT_TRUE(level.has_value());
  EXPECT_EQ(level->id, 12);
  EXPECT_FALSE(FileUtils::LoadJsonFile<Level>(serializer, "Levels/14").has_value());
  EXPECT_EQ(serializer.lastError(), "Levels/14: no such resource");
  EXPECT_FALSE(FileUtils::LoadJsonFile<Level>(serializer, "Levels/13").has_value());
  EXPECT_EQ(serializer.lastError(), "Levels/13: expected an object, got a list");
  // Two failed loads give two entries; asking FileExists for the missing Levels/14 logs nothing.
  // The check is fatal because errors[1] is read next.
  ASSERT_EQ(errors.size(), 2u);  // each failure is also logged
  EXPECT_NE(errors[1].find("Levels/13: expected an object"), std::string::npos);
}

}  // namespace
