// The level editor driven headless through the automation driver, as a designer's session
// would go: shipped levels round-trip byte for byte, a painted level saves and plays in the
// game's own match-3 scene, invalid levels show the loader's message and are not saved, undo
// and redo restore exact documents, and a play in the editor clears by the board's rules and
// steps back exactly; Try has the bots play the level as `simulate` does while the frames go
// on. Screenshots of the editor, of a play and of a Try in each language are kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "FakeMatch3Services.h"
#include "LevelSimulate.h"
#include "Match3Fixture.h"
#include "ScreenArtefacts.h"
#include "engine/AutomationDriver.h"
#include "engine/HeadlessRunner.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/sdl/DesktopBackend.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "match3/BoardSnapshot.h"
#include "match3/FileUtils.h"
#include "match3/GameScene.h"
#include "match3/JsonSerializer.h"
#include "match3/Match3Registry.h"
#include "match3/Match3Services.h"
#include "tools/editor/EditorSetup.h"
#include "tools/editor/LevelDocument.h"
#include "tools/levels/LevelFiles.h"
#include "tools/levels/LevelPlan.h"
#include "tools/levels/Simulation.h"
#include "ui/UiTemplates.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const fs::path kShipped = PQ_ASSETS_DIR;

TEST(LevelEditorDocumentTest, EveryShippedLevelOpensCleanAndSavesByteForByte) {
  const fs::path out = fs::temp_directory_path() / ("pq-editor-roundtrip-" + std::to_string(::getpid()));
  fs::remove_all(out);
  const int count = pqlevels::LevelFiles::Count(kShipped.string());
  ASSERT_EQ(count, 225);
  for (int n = 0; n < count; ++n) {
    const std::string file = ReadFile(kShipped / "Levels" / (std::to_string(n) + ".json"));
    std::string problem;
    auto doc = pqeditor::LevelDocument::FromText(file, n, problem);
    ASSERT_TRUE(doc) << n << ": " << problem;
    EXPECT_EQ(doc->Problem(), "") << "level " << n;
    EXPECT_TRUE(doc->saved()) << "level " << n;
    ASSERT_EQ(doc->Save(out.string()), "") << n;
    EXPECT_EQ(ReadFile(out / "Levels" / (std::to_string(n) + ".json")), file) << "level " << n << " changed on save";
  }
  fs::remove_all(out);
}

// An editor in this process with its automation commands, on a copy of the shipped assets.
class LevelEditorTest : public pqtest::Match3SceneFixture {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    pq::EventCenter::GetInstance().Clear();
    engine::PlayerPrefs::DeleteAll();
    dir = fs::temp_directory_path() / ("pq-editor-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(kShipped / "Levels", dir / "Levels");
    fs::copy_file(kShipped / "game_configuration.json", dir / "game_configuration.json");
    fs::create_directory_symlink(kShipped / "art", dir / "art");
    E().resources().SetAssetsDir(dir);
    driver = std::make_unique<engine::AutomationDriver>(E());
    backend = engine::sdl::DesktopBackend();
    engine::AddRunnerCommands(*driver, backend);
  }
  void TearDown() override {
    engine::SetBackHandler(nullptr);
    engine::SetShortcutHandler(nullptr);
    pq::Match3Services::Install(nullptr);
    driver.reset();
    pq::EventCenter::GetInstance().Clear();
    engine::PlayerPrefs::DeleteAll();
    EngineTest::TearDown();
    fs::remove_all(dir);
  }

  // Opens the editor on `level` (or a new level after the last) in language `lang`.
  json Open(int level, bool newLevel = false, int lang = 0, int width = 7, int height = 7) {
    pqeditor::EditorSettings settings;
    settings.assetsDir = dir.string();
    settings.level = level;
    settings.newLevel = newLevel;
    settings.newWidth = width;
    settings.newHeight = height;
    settings.planPath = (kShipped / ".." / "tools" / "levels" / "plan.json").string();
    settings.seed = 7;
    settings.curveCsv = curveCsv;
    if (!installed) pqeditor::InstallEditor(E(), driver.get(), settings, lang);
    installed = true;
    pqeditor::RegisterEditorScene(E().scenes(), settings);
    pq::LangManager::GetInstance().ChangeLang(lang);
    E().scenes().LoadScene(pqeditor::kEditorSceneName);
    Frames(3);
    return Editor();
  }

  json Ask(const json& command) { return driver->Handle(command.dump()); }
  json Editor() { return Ask({{"cmd", "state"}})["editor"]; }
  std::string Notice() {
    engine::GameObject* go = engine::AutomationDriver::FindActive("Notice");
    auto* text = go ? go->GetComponent<engine::ui::Text>() : nullptr;
    return text ? text->text : "<no notice>";
  }
  void Shot(const std::string& name) {
    fs::path file = pqtest::ArtefactDir() / (name + ".png");
    json shot = Ask({{"cmd", "screenshot"}, {"path", file.string()}});
    ASSERT_TRUE(shot.value("ok", false)) << shot.dump();
    EXPECT_GT(pqtest::Colours(file), 50u) << file;
    json layout = Ask({{"cmd", "layout"}});
    EXPECT_TRUE(layout.value("ok", false)) << layout.dump();
    EXPECT_EQ(layout["problems"].size(), 0u) << name << ": " << layout["problems"].dump(1);
  }

  // Frames until the trial's `until` holds for its state, for at most `seconds`; the state.
  json TrialUntil(const std::function<bool(const json&)>& until, double seconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    json trial = Editor()["trial"];
    while (!until(trial) && std::chrono::steady_clock::now() < deadline) {
      Frames(1);
      trial = Editor()["trial"];
    }
    return trial;
  }
  static bool Finished(const json& trial) { return trial.is_object() && trial["results"].is_object(); }
  static bool Stopped(const json& trial) { return trial.is_object() && !trial.value("running", true); }

  fs::path dir;
  std::string curveCsv;  // the editor's settings.curveCsv
  std::unique_ptr<engine::AutomationDriver> driver;
  engine::RunBackend backend;
  bool installed = false;
};

TEST_F(LevelEditorTest, UndoAndRedoRestoreTheExactDocuments) {
  json opened = Open(12);
  ASSERT_EQ(opened.value("openError", "?"), "");
  std::vector<std::string> texts = {opened["text"]};
  const std::vector<json> changes = {
      {{"cmd", "paint"}, {"x", 1}, {"y", 1}, {"tool", "Hole"}, {"mirror", "both"}},
      {{"cmd", "paint"}, {"x", 2}, {"y", 3}, {"tool", "Ice"}, {"mirror", "leftRight"}},
      {{"cmd", "paint"}, {"x", 2}, {"y", 2}, {"tool", "Dynamite"}, {"mirror", "off"}},
      {{"cmd", "set"}, {"field", "limit"}, {"value", 44}},
      {{"cmd", "set"},
       {"fields",
        {{"awardBoostersWithRemainingMoves", true}, {"awardedBoosterType", "ColorBomb"}, {"limitType", "Moves"}}}},
      {{"cmd", "resize"}, {"width", 8}, {"height", 5}},
      {{"cmd", "set"},
       {"field", "goals"},
       {"value", json::array({{{"$type", "CollectBlockerGoal"}, {"blockerType", "Ice"}, {"amount", 2}}})}},
  };
  for (const json& c : changes) {
    json r = Ask(c);
    ASSERT_TRUE(r.value("ok", false)) << c.dump() << " -> " << r.dump();
    std::string text = Editor()["text"];
    ASSERT_NE(text, texts.back()) << c.dump() << " changed nothing";
    texts.push_back(text);
  }
  // What the steps did on the 6 x 6 board: a hole and its three mirror images, ice on both
  // sides of row 3, the dynamite; then the board grew to 8 columns and lost its last row.
  json steps = json::parse(texts[3]);
  for (int i : {1 + 6, 4 + 6, 1 + 24, 4 + 24}) EXPECT_EQ(steps["tiles"][i]["type"], "Empty") << i;
  for (int i : {2 + 18, 3 + 18}) EXPECT_EQ(steps["tiles"][i]["blockerType"], "Ice") << i;
  EXPECT_EQ(steps["tiles"][2 + 12]["$type"], "BoosterTile");
  json level = Editor()["level"];
  EXPECT_EQ(level["width"], 8);
  EXPECT_EQ(level["height"], 5);
  EXPECT_EQ(level["tiles"][1 + 8]["type"], "Empty");  // the cells kept their places
  EXPECT_EQ(level["tiles"][2 + 16]["$type"], "BoosterTile");
  EXPECT_EQ(level["tiles"][7]["type"], "RandomBlock");  // a new column is random

  // A change that changes nothing is no step.
  ASSERT_TRUE(Ask({{"cmd", "set"}, {"field", "limit"}, {"value", 44}}).value("ok", false));
  EXPECT_EQ(Editor()["steps"], changes.size());

  for (size_t i = texts.size() - 1; i > 0; --i) {
    ASSERT_TRUE(Ask({{"cmd", "undo"}}).value("ok", false));
    ASSERT_EQ(Editor()["text"], texts[i - 1]) << "undo of step " << i;
  }
  EXPECT_FALSE(Ask({{"cmd", "undo"}}).value("ok", true));
  EXPECT_TRUE(Editor()["saved"]) << "back at the file as read";
  for (size_t i = 1; i < texts.size(); ++i) {
    ASSERT_TRUE(Ask({{"cmd", "redo"}}).value("ok", false));
    ASSERT_EQ(Editor()["text"], texts[i]) << "redo of step " << i;
  }
  EXPECT_FALSE(Ask({{"cmd", "redo"}}).value("ok", true));
  // A change after an undo drops what could have been redone.
  Ask({{"cmd", "undo"}});
  Ask({{"cmd", "undo"}});
  ASSERT_TRUE(Ask({{"cmd", "paint"}, {"x", 3}, {"y", 3}, {"tool", "Stone"}}).value("ok", false));
  EXPECT_FALSE(Editor()["canRedo"]);
  ASSERT_TRUE(Ask({{"cmd", "undo"}}).value("ok", false));
  EXPECT_EQ(Editor()["text"], texts[texts.size() - 3]);
}

TEST_F(LevelEditorTest, InvalidLevelsShowTheLoadersMessageAndAreNotSaved) {
  const fs::path file = dir / "Levels" / "12.json";
  const std::string before = ReadFile(file);
  struct Case {
    const char* name;
    std::vector<json> commands;
    std::string message;  // "" : the game's loader's own message for the level as saved by hand
  };
  const std::vector<Case> cases = {
      {"a collect goal for a colour not in play",
       {{{"cmd", "set"},
         {"field", "goals"},
         {"value", json::array({{{"$type", "CollectBlockGoal"}, {"blockType", "Block5"}, {"amount", 10}}})}}},
       "Levels/12: goals[0]: collects 10 Block5 but ColorBlock5 is not in availableColors and the board holds 0"},
      {"a score goal above every star threshold",
       {{{"cmd", "set"},
         {"field", "goals"},
         {"value", json::array({{{"$type", "ReachScoreGoal"}, {"score", 999999}}})}}},
       "Levels/12: goals[0]: the score goal 999999 is above every star threshold (the highest is " +
           std::to_string(json::parse(before).value("score3", 0)) + ")"},
      {"no cell at all", {{{"cmd", "resize"}, {"width", 0}, {"height", 0}}}, ""},
      {"random cells without colours", {{{"cmd", "set"}, {"field", "availableColors"}, {"value", json::array()}}}, ""},
      {"every cell a hole",
       {{{"cmd", "resize"}, {"width", 2}, {"height", 1}},
        {{"cmd", "paint"}, {"x", 0}, {"y", 0}, {"tool", "Hole"}, {"mirror", "leftRight"}}},
       "Levels/12: every cell is a hole: the board has no cell to play"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(12);
    for (const json& command : c.commands) ASSERT_TRUE(Ask(command).value("ok", false)) << command.dump();
    json editor = Editor();
    std::string expected = c.message;
    if (expected.empty()) {
      // The game's loader on the same text, read as the match-3 scene reads its level.
      std::ofstream(dir / "Levels" / "300.json", std::ios::binary) << editor["text"].get<std::string>();
      pq::JsonSerializer serializer;
      EXPECT_FALSE(pq::FileUtils::LoadJsonFile<pq::Level>(serializer, "Levels/300").has_value());
      expected = serializer.lastError();
      errors.clear();  // the loader logs what it refused
      fs::remove(dir / "Levels" / "300.json");
      const std::string prefix = "Levels/300: ";
      ASSERT_EQ(expected.rfind(prefix, 0), 0u) << expected;
      expected = "Levels/12: " + expected.substr(prefix.size());
    }
    EXPECT_EQ(editor["problem"], expected);
    EXPECT_EQ(Notice(), expected) << "the message shows in the panel";
    json saved = Ask({{"cmd", "save"}});
    EXPECT_FALSE(saved.value("ok", true));
    EXPECT_EQ(saved.value("error", ""), expected);
    EXPECT_EQ(ReadFile(file), before) << "the file was not written";
    EXPECT_FALSE(Ask({{"cmd", "play"}, {"action", "start"}}).value("ok", true)) << "an invalid level is not played";
    json tried = Ask({{"cmd", "try"}});
    EXPECT_EQ(tried.value("error", ""), expected) << "nor tried";
    EXPECT_EQ(Editor()["mode"], "edit");
  }
}

TEST_F(LevelEditorTest, APaintedNewLevelIsAppendedAndPlaysInTheGamesScene) {
  json opened = Open(225, true, 0, 6, 6);
  ASSERT_EQ(opened["level"]["id"], 225);
  ASSERT_EQ(opened["level"]["width"], 6);
  // A level past the plan starts from the plan's last level: its colours, limit kind, penalty.
  pqlevels::PlanResult plan = pqlevels::LoadPlan((kShipped / ".." / "tools" / "levels" / "plan.json").string());
  ASSERT_TRUE(plan.plan) << plan.error;
  const pqlevels::PlannedLevel& last = plan.plan->levels.back();
  EXPECT_EQ(opened["level"]["availableColors"].size(), static_cast<size_t>(last.colors));
  EXPECT_EQ(opened["level"]["penalty"], last.penalty);
  EXPECT_EQ(opened["level"]["limitType"], last.limitType == pq::LimitType::Time ? "Time" : "Moves");
  EXPECT_EQ(opened["problem"], "") << "a new level can be saved as it is";
  // Holes in the corners (mirrored), ice along the bottom, two stones, and fixed colours.
  std::vector<json> strokes = {
      {{"cmd", "paint"}, {"x", 0}, {"y", 0}, {"tool", "Hole"}, {"mirror", "both"}},
      {{"cmd", "paint"}, {"x", 0}, {"y", 5}, {"tool", "Ice"}, {"mirror", "leftRight"}},
      {{"cmd", "paint"}, {"x", 1}, {"y", 5}, {"tool", "Ice"}, {"mirror", "leftRight"}},
      {{"cmd", "paint"}, {"x", 2}, {"y", 5}, {"tool", "Ice"}, {"mirror", "leftRight"}},
      {{"cmd", "paint"}, {"x", 2}, {"y", 2}, {"tool", "Stone"}, {"mirror", "leftRight"}},
      {{"cmd", "paint"}, {"x", 0}, {"y", 1}, {"tool", "Block1"}, {"mirror", "off"}},
      {{"cmd", "paint"}, {"x", 0}, {"y", 2}, {"tool", "Block1"}},
      {{"cmd", "paint"}, {"x", 1}, {"y", 1}, {"tool", "Block1"}},
      {{"cmd", "set"}, {"field", "availableColors"}, {"value", {"ColorBlock1", "ColorBlock2", "ColorBlock3"}}},
      {{"cmd", "set"},
       {"fields",
        {{"limitType", "Moves"},
         {"limit", 30},
         {"goals", json::array({{{"$type", "CollectBlockGoal"}, {"blockType", "Block1"}, {"amount", 12}},
                                {{"$type", "CollectBlockerGoal"}, {"blockerType", "Ice"}, {"amount", 4}}})}}}},
  };
  for (const json& c : strokes) ASSERT_TRUE(Ask(c).value("ok", false)) << c.dump();
  json editor = Editor();
  ASSERT_EQ(editor["problem"], "") << editor["problem"];
  ASSERT_TRUE(Ask({{"cmd", "save"}}).value("ok", false));
  EXPECT_TRUE(Editor()["saved"]);
  EXPECT_EQ(ReadFile(dir / "Levels" / "225.json"), editor["text"].get<std::string>());
  EXPECT_EQ(pqlevels::LevelFiles::Count(dir.string()), 226) << "the tools find the appended level";

  // The game's scene plays it for the player's level 225: the level file after the last.
  pq::RegisterUiTemplates(E().resources());
  auto services = std::make_shared<pqtest::FakeMatch3Services>();
  services->user->passLevel = 225;
  pq::Match3Services::Install(services);
  pq::GameScene* scene = LoadMatch3Scene();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->board, nullptr) << scene->loadError;
  ASSERT_TRUE(scene->gameStarted);
  EXPECT_EQ(scene->level.id, 225);
  const pq::Board& board = *scene->board;
  for (int i : {0, 5, 30, 35}) EXPECT_TRUE(board.At(i).IsBlock(pq::BlockType::Empty)) << i;
  // Ice along the bottom between the holes (a hole takes none).
  for (int x = 0; x < 6; ++x) EXPECT_EQ(board.HasIce(board.Index(x, 5)), x > 0 && x < 5) << x;
  EXPECT_TRUE(board.At(2, 2).IsBlock(pq::BlockType::Stone));
  EXPECT_TRUE(board.At(3, 2).IsBlock(pq::BlockType::Stone));
  ASSERT_TRUE(board.At(0, 1).IsBlock(pq::BlockType::Block1));
  // The three painted reds clear with one tap, and the goal counts them.
  TapCell(0, 1);
  Advance(2);
  const int32_t* red = scene->gameState.collectedBlocks.Find(pq::BlockType::Block1);
  ASSERT_NE(red, nullptr);
  EXPECT_GE(*red, 3);
  EXPECT_GT(scene->gameState.score, 0);
  EXPECT_EQ(scene->flow.currentLimit, 29);
  for (const std::string& e : errors) ADD_FAILURE() << "logged: " << e;
}

TEST_F(LevelEditorTest, PlayClearsByTheBoardsRulesAndStepsBackExactly) {
  Open(3);
  json editor = Editor();
  ASSERT_EQ(editor["problem"], "");
  // The same level laid out by the match-3 board from the play's seed.
  std::string problem;
  auto doc = pqeditor::LevelDocument::FromText(editor["text"], 3, problem);
  ASSERT_TRUE(doc) << problem;
  pq::GameConfiguration config;
  pq::JsonSerializer serializer;
  config = *serializer.Deserialize<pq::GameConfiguration>(ReadFile(dir / "game_configuration.json"), "c");
  pq::GameState state;
  state.Reset();
  engine::Random random(7);
  pq::Board board(doc->level(), config, state, random);
  ASSERT_EQ(board.Build(), "");
  int32_t cell = -1;
  for (int32_t i = 0; i < board.size() && cell < 0; ++i)
    if (board.At(i).IsColorBlock() && !board.HasIce(i) && !board.GetMatches(i).empty()) cell = i;
  ASSERT_GE(cell, 0);
  const json laidOut = pq::BoardRows(board);

  ASSERT_TRUE(Ask({{"cmd", "play"}, {"action", "start"}}).value("ok", false));
  json play = Editor()["play"];
  ASSERT_EQ(play["rows"], laidOut["rows"]);
  const int32_t limit = play["currentLimit"];

  pq::BoardEvents events;
  pq::Board::TapResult tap = board.Tap(cell, events);
  ASSERT_EQ(tap.outcome, pq::Board::TapOutcome::Cleared);
  board.ApplyGravity(events);
  while (board.CheckForCollectables(events) > 0) board.ApplyGravity(events);
  const json cleared = pq::BoardRows(board);

  const int w = board.width();
  ASSERT_TRUE(Ask({{"cmd", "playTap"}, {"x", cell % w}, {"y", cell / w}}).value("ok", false));
  play = Editor()["play"];
  EXPECT_EQ(play["rows"], cleared["rows"]);
  EXPECT_EQ(play["ice"], cleared["ice"]);
  EXPECT_EQ(play["score"], tap.points);
  EXPECT_EQ(play["currentLimit"], limit - 1);
  EXPECT_EQ(play["taps"], 1);
  Frames(30);
  Shot("level-editor-play-en");

  // A second tap, then two steps back: exactly the board as laid out, the limit and score too.
  int32_t second = -1;
  for (int32_t i = 0; i < board.size() && second < 0; ++i)
    if (board.At(i).IsColorBlock() && !board.HasIce(i) && !board.GetMatches(i).empty()) second = i;
  ASSERT_GE(second, 0);
  ASSERT_TRUE(Ask({{"cmd", "playTap"}, {"x", second % w}, {"y", second / w}}).value("ok", false));
  json afterSecond = Editor()["play"];
  ASSERT_TRUE(Ask({{"cmd", "play"}, {"action", "back"}}).value("ok", false));
  EXPECT_EQ(Editor()["play"]["rows"], cleared["rows"]);
  // The random source stepped back too: the same tap again refills the same way.
  ASSERT_TRUE(Ask({{"cmd", "playTap"}, {"x", second % w}, {"y", second / w}}).value("ok", false));
  EXPECT_EQ(Editor()["play"], afterSecond);
  ASSERT_TRUE(Ask({{"cmd", "play"}, {"action", "back"}}).value("ok", false));
  ASSERT_TRUE(Ask({{"cmd", "play"}, {"action", "back"}}).value("ok", false));
  play = Editor()["play"];
  EXPECT_EQ(play["rows"], laidOut["rows"]);
  EXPECT_EQ(play["score"], 0);
  EXPECT_EQ(play["currentLimit"], limit);
  EXPECT_FALSE(Ask({{"cmd", "play"}, {"action", "back"}}).value("ok", true));
  // Back to editing: the document is untouched by the play.
  ASSERT_TRUE(Ask({{"cmd", "play"}, {"action", "stop"}}).value("ok", false));
  EXPECT_EQ(Editor()["mode"], "edit");
  EXPECT_EQ(Editor()["text"], editor["text"]);
}

TEST_F(LevelEditorTest, ScreenshotsInEveryLanguage) {
  const char* langs[] = {"en", "zh", "tc"};
  for (int lang = 0; lang < 3; ++lang) {
    SCOPED_TRACE(langs[lang]);
    Open(40, false, lang);
    Ask({{"cmd", "paint"}, {"x", 0}, {"y", 0}, {"tool", "Hole"}, {"mirror", "leftRight"}});
    Frames(10);
    Shot(std::string("level-editor-") + langs[lang]);
    ASSERT_TRUE(Ask({{"cmd", "play"}, {"action", "start"}}).value("ok", false));
    Frames(10);
    if (lang > 0) Shot(std::string("level-editor-play-") + langs[lang]);
  }
}

// Try with a fixed seed wins what `simulate` wins on that level and seed; the bots play while
// the frames go on; Escape and the Edit button lead back to editing; trying the unchanged
// level again shows its results, a changed one is played again, and Cancel stops the bots.
TEST_F(LevelEditorTest, TryPlaysAsSimulateDoesWhileTheFramesGoOn) {
  const int level = 104, plays = 100;
  const uint64_t seed = 77;
  const pqtest::Simulated simulated = pqtest::SimulateLevel(level, plays, seed);
  ASSERT_EQ(simulated.wins.size(), 2u);
  Open(level);
  EXPECT_FALSE(Editor().contains("trial")) << "nothing tried yet";
  for (const json& bad : {json{{"cmd", "try"}, {"plays", 0}}, json{{"cmd", "try"}, {"seed", -3}},
                          json{{"cmd", "try"}, {"action", "again"}}, json{{"cmd", "try"}, {"action", "cancel"}}})
    EXPECT_FALSE(Ask(bad).value("ok", true)) << bad.dump();
  EXPECT_EQ(Editor()["mode"], "edit");

  json r = Ask({{"cmd", "try"}, {"plays", plays}, {"seed", seed}});
  ASSERT_TRUE(r.value("ok", false)) << r.dump();
  json editor = Editor();
  EXPECT_EQ(editor["mode"], "trial");
  ASSERT_TRUE(editor["trial"].is_object());
  EXPECT_EQ(editor["trial"]["levelIndex"], level);
  EXPECT_EQ(editor["trial"]["seed"], seed);
  EXPECT_EQ(editor["trial"]["plays"], plays);
  EXPECT_NE(engine::AutomationDriver::FindActive("TrialArea"), nullptr);
  EXPECT_NE(engine::AutomationDriver::FindActive("CancelBtn"), nullptr);
  EXPECT_EQ(engine::AutomationDriver::FindActive("UndoBtn"), nullptr) << "the editing panel is hidden";

  // Frame after frame while the bots play, the progress showing as it grows.
  const uint64_t firstFrame = E().time().frameCount;
  int framesWhilePlaying = 0;
  bool sawPartial = false;
  json trial = TrialUntil([&](const json& t) {
    const int done = t["progress"]["done"];
    if (!Finished(t)) ++framesWhilePlaying;
    sawPartial = sawPartial || (done > 0 && done < 2 * plays);
    return Finished(t);
  });
  ASSERT_TRUE(Finished(trial)) << trial.dump();
  EXPECT_GT(framesWhilePlaying, 5);
  EXPECT_GE(E().time().frameCount, firstFrame + static_cast<uint64_t>(framesWhilePlaying));
  EXPECT_TRUE(sawPartial) << "the progress showed only at the end";
  EXPECT_EQ(trial["progress"]["done"], 2 * plays);
  ASSERT_EQ(trial["results"]["bots"].size(), 2u);
  for (const json& bot : trial["results"]["bots"]) {
    const std::string name = bot["player"];
    EXPECT_EQ(bot["plays"], plays) << name;
    EXPECT_EQ(bot["wins"], simulated.wins.at(name)) << name;
    EXPECT_DOUBLE_EQ(bot["winRate"].get<double>(), static_cast<double>(simulated.wins.at(name)) / plays) << name;
  }

  // Escape: back to editing, the trial's area hidden; the same level again keeps its results.
  ASSERT_TRUE(Ask({{"cmd", "back"}}).value("ok", false));
  Frames(1);
  EXPECT_EQ(Editor()["mode"], "edit");
  EXPECT_EQ(engine::AutomationDriver::FindActive("TrialArea"), nullptr);
  EXPECT_NE(engine::AutomationDriver::FindActive("UndoBtn"), nullptr);
  ASSERT_TRUE(Ask({{"cmd", "try"}, {"plays", plays}, {"seed", seed}}).value("ok", false));
  EXPECT_EQ(Editor()["trial"]["results"], trial["results"]) << "the unchanged level was played again";

  // A changed level is played again: its report has the new limit.
  ASSERT_TRUE(Ask({{"cmd", "try"}, {"action", "back"}}).value("ok", false));
  const int limit = Editor()["level"]["limit"];
  ASSERT_TRUE(Ask({{"cmd", "set"}, {"field", "limit"}, {"value", limit + 3}}).value("ok", false));
  ASSERT_TRUE(Ask({{"cmd", "try"}, {"plays", plays}, {"seed", seed}}).value("ok", false));
  EXPECT_FALSE(Finished(Editor()["trial"])) << "the old results still show";
  trial = TrialUntil(Finished);
  ASSERT_TRUE(Finished(trial)) << trial.dump();
  EXPECT_EQ(trial["results"]["limit"], limit + 3);

  // The panel's Cancel stops a long trial; what was played stays; the Edit button leads back.
  auto tap = [this](const std::string& name) {
    json t = Ask({{"cmd", "tap"}, {"name", name}});
    ASSERT_TRUE(t.value("ok", false)) << name << ": " << t.dump();
    Frames(2);
  };
  ASSERT_TRUE(Ask({{"cmd", "try"}, {"plays", 50000}, {"seed", seed}}).value("ok", false));
  TrialUntil([](const json& t) { return t["progress"]["done"] >= 6; });
  tap("CancelBtn");
  trial = TrialUntil(Stopped, 30);
  ASSERT_TRUE(Stopped(trial)) << trial.dump();
  EXPECT_TRUE(trial["cancelled"]);
  ASSERT_TRUE(Finished(trial));
  EXPECT_GT(trial["results"]["bots"][0]["plays"], 0);
  EXPECT_LT(trial["progress"]["done"], trial["progress"]["total"]);
  Frames(2);
  EXPECT_EQ(engine::AutomationDriver::FindActive("CancelBtn"), nullptr) << "nothing left to cancel";
  tap("TrialEditBtn");
  Ask({{"cmd", "advance"}, {"seconds", 0.3}});  // the button's press animation
  EXPECT_EQ(Editor()["mode"], "edit");
  EXPECT_EQ(Editor()["level"]["limit"], limit + 3) << "trying changed nothing in the level";
}

// The Trial mode with its results and the curve, read from a rough simulation of the shipped
// levels (two greedy plays each) so that no panel measures it again.
TEST_F(LevelEditorTest, TryScreenshotsInEveryLanguage) {
  std::vector<pq::Level> levels;
  pq::GameConfiguration config;
  std::string error;
  ASSERT_TRUE(
      pqlevels::LevelFiles::Read(dir.string(), 0, pqlevels::LevelFiles::Count(dir.string()) - 1, levels, config, error))
      << error;
  pqlevels::SimulationOptions sim;
  sim.plays = 2;
  sim.players = {pqlevels::Player::Greedy};
  sim.jobs = 3;
  std::ofstream(dir / "simulation.csv") << pqlevels::Simulation::Csv(pqlevels::Simulation::Run(levels, config, sim));
  curveCsv = (dir / "simulation.csv").string();
  const char* langs[] = {"en", "zh", "tc"};
  for (int lang = 0; lang < 3; ++lang) {
    SCOPED_TRACE(langs[lang]);
    Open(107, false, lang);
    if (lang == 0) {
      // While the bots play, with the panel's Cancel; then stopped.
      ASSERT_TRUE(Ask({{"cmd", "try"}, {"plays", 20000}}).value("ok", false));
      TrialUntil([](const json& t) { return t["progress"]["done"] >= 30; });
      Frames(2);
      Shot("level-editor-trial-playing-en");
      ASSERT_TRUE(Ask({{"cmd", "try"}, {"action", "cancel"}}).value("ok", false));
      ASSERT_TRUE(Stopped(TrialUntil(Stopped, 30)));
      Frames(2);
      Shot("level-editor-trial-stopped-en");
    }
    ASSERT_TRUE(Ask({{"cmd", "try"}, {"plays", 40}}).value("ok", false));
    json trial = TrialUntil(Stopped);
    ASSERT_TRUE(Finished(trial) && Stopped(trial)) << trial.dump();
    EXPECT_EQ(trial["curve"]["source"], "csv");
    Frames(3);
    Shot(std::string("level-editor-trial-") + langs[lang]);
  }
}

TEST_F(LevelEditorTest, ThePanelsButtonsAndTapsOnTheBoardEdit) {
  Open(12);
  const json start = Editor()["level"];
  auto tap = [this](const std::string& name) {
    json r = Ask({{"cmd", "tap"}, {"name", name}});
    ASSERT_TRUE(r.value("ok", false)) << name << ": " << r.dump();
    Frames(2);
  };
  auto tapCell = [this](int x, int y) {
    json p = Ask({{"cmd", "cell"}, {"x", x}, {"y", y}});
    ASSERT_TRUE(p.value("ok", false)) << p.dump();
    engine::AutomationDriver::TapAt(E(), p["x"], p["y"]);
    Frames(1);
  };
  // A tool, then a tap on a cell, mirrored left and right.
  tap("ToolStone");
  EXPECT_EQ(Editor()["tool"], "Stone");
  tap("Mirror");
  EXPECT_EQ(Editor()["mirror"], "leftRight");
  tapCell(1, 2);
  json level = Editor()["level"];
  EXPECT_EQ(level["tiles"][1 + 12]["type"], "Stone");
  EXPECT_EQ(level["tiles"][4 + 12]["type"], "Stone");
  EXPECT_EQ(Editor()["board"]["rows"][2].get<std::string>().substr(1, 1), "s") << "the board shows it";
  // A quick click, pressed and released within one frame (as a mouse gives them), paints too.
  tap("Mirror");
  tap("Mirror");
  tap("Mirror");
  ASSERT_EQ(Editor()["mirror"], "off");
  tap("ToolBall");
  json p = Ask({{"cmd", "cell"}, {"x", 3}, {"y", 3}});
  E().input().QueuePointer(engine::PointerPhase::Down, {p["x"], p["y"]});
  E().input().QueuePointer(engine::PointerPhase::Up, {p["x"], p["y"]});
  Frames(1);
  EXPECT_EQ(Editor()["level"]["tiles"][3 + 18]["type"], "Ball");
  // Settings: the limit (a timed level steps by 5 seconds), a colour, an added goal, the award.
  tap("limitPlus");
  EXPECT_EQ(Editor()["level"]["limit"], start["limit"].get<int>() + 5);
  tap("LimitType");
  EXPECT_EQ(Editor()["level"]["limitType"], "Moves");
  tap("Colour6");
  EXPECT_EQ(Editor()["level"]["availableColors"].back(), "ColorBlock6");
  tap("GoalKind");
  tap("AddGoal");
  json goals = Editor()["level"]["goals"];
  ASSERT_EQ(goals.size(), start["goals"].size() + 1);
  EXPECT_EQ(goals.back()["blockType"], "Block1");
  tap("Award");
  EXPECT_EQ(Editor()["level"]["awardBoostersWithRemainingMoves"], true);
  // Undo and redo by their buttons; the save button writes the file.
  const size_t steps = Editor()["steps"];
  tap("UndoBtn");
  EXPECT_EQ(Editor()["steps"], steps - 1);
  EXPECT_EQ(Editor()["level"]["awardBoostersWithRemainingMoves"], false);
  tap("RedoBtn");
  EXPECT_EQ(Editor()["steps"], steps);
  tap("SaveBtn");
  Ask({{"cmd", "advance"}, {"seconds", 0.3}});
  EXPECT_TRUE(Editor()["saved"]);
  EXPECT_EQ(ReadFile(dir / "Levels" / "12.json"), Editor()["text"].get<std::string>());
  // Play by taps on the board: a tap on a group clears it and counts a move.
  tap("PlayBtn");
  Ask({{"cmd", "advance"}, {"seconds", 0.3}});
  ASSERT_EQ(Editor()["mode"], "play");
  json play = Editor()["play"];
  const int w = Editor()["level"]["width"];
  std::vector<std::string> rows = play["rows"];
  int target = -1;
  for (int y = 0; y < static_cast<int>(rows.size()) && target < 0; ++y)
    for (int x = 0; x + 1 < w && target < 0; ++x)
      if (rows[y][x] >= '1' && rows[y][x] <= '6' && rows[y][x] == rows[y][x + 1] &&
          play["ice"][y].get<std::string>()[x] == ' ')
        target = x + y * w;
  ASSERT_GE(target, 0) << play.dump();
  tapCell(target % w, target / w);
  EXPECT_EQ(Editor()["play"]["taps"], 1);
  EXPECT_EQ(Editor()["play"]["currentLimit"], play["currentLimit"].get<int>() - 1);
  tap("StepBackBtn");
  EXPECT_EQ(Editor()["play"]["rows"], play["rows"]);
}

}  // namespace
