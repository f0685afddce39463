// The level editor's "Try": a trial plays the same plays as `pebblequest-levels simulate` on
// its own threads, stops early with a report that is still whole, suggests the generator's
// thresholds; and the panel keeps the frame going while it plays, then shows the results and
// the curve (pictures in <build>/test-artifacts/screens/trial-<lang>.png).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "LayoutCheck.h"
#include "LevelSimulate.h"
#include "ScreenArtefacts.h"
#include "SdlTestSupport.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "tools/editor/TrialPanel.h"
#include "tools/levels/LevelFiles.h"
#include "tools/levels/LevelPlan.h"
#include "tools/levels/LevelTrial.h"
#include "tools/levels/Simulation.h"

namespace {

using namespace pqlevels;
using Clock = std::chrono::steady_clock;

pq::Level Shipped(int n, pq::GameConfiguration* config = nullptr) {
  std::vector<pq::Level> levels;
  pq::GameConfiguration c;
  std::string error;
  EXPECT_TRUE(LevelFiles::Read(PQ_ASSETS_DIR, n, n, levels, c, error)) << error;
  if (config) *config = c;
  return levels.empty() ? pq::Level{} : levels[0];
}

// A moves level and a timed one, on which both bots win some plays and lose others.
TEST(LevelTrialTest, WinsWhatSimulateWinsOnTheSameSeedAndReachesItsTotal) {
  for (int n : {104, 105}) {
    SCOPED_TRACE("level " + std::to_string(n));
    const int plays = 24;
    const pqtest::Simulated simulated = pqtest::SimulateLevel(n, plays, 77);
    ASSERT_EQ(simulated.wins.size(), 2u);
    for (const auto& [bot, count] : simulated.plays) ASSERT_EQ(count, plays) << bot;

    pq::GameConfiguration config;
    const pq::Level level = Shipped(n, &config);
    TrialOptions options;
    options.plays = plays;
    options.seed = 77;
    LevelTrial trial(level, n, config, options);
    // Watched from this thread while the workers play: the count only grows, up to the total.
    int32_t last = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (!trial.Finished() && Clock::now() < deadline) {
      const LevelTrial::Progress p = trial.progress();
      EXPECT_GE(p.done, last);
      EXPECT_EQ(p.total, 2 * plays);
      last = p.done;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(trial.Finished());
    EXPECT_EQ(trial.progress().done, 2 * plays);
    const TrialReport r = trial.Report();
    EXPECT_FALSE(r.cancelled);
    ASSERT_EQ(r.bots.size(), 2u);
    for (const BotOutcome& b : r.bots) {
      EXPECT_EQ(b.plays, plays);
      EXPECT_EQ(b.wins, simulated.wins.at(std::string(PlayerName(b.player)))) << PlayerName(b.player);
    }
    // Neither bot wins every play or none, or the comparison would say little.
    EXPECT_GT(r.bots[0].wins, r.bots[1].wins);
    EXPECT_GT(r.bots[1].wins, 0);
    EXPECT_LT(r.bots[0].wins, plays);
  }
}

TEST(LevelTrialTest, CancelStopsSoonAndReportsWholePlaysOnly) {
  pq::GameConfiguration config;
  const pq::Level level = Shipped(107, &config);
  TrialOptions options;
  options.plays = 20000;  // far more than the test waits for
  options.seed = 5;
  LevelTrial trial(level, 107, config, options);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (trial.progress().done < 12 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(trial.progress().done, 12);
  trial.Cancel();
  const auto asked = Clock::now();
  trial.Wait();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 5.0);
  EXPECT_TRUE(trial.Finished());
  const int32_t done = trial.progress().done;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(trial.progress().done, done) << "a worker went on playing";

  const TrialReport r = trial.Report();
  EXPECT_TRUE(r.cancelled);
  EXPECT_LT(r.done, r.total);
  ASSERT_EQ(r.bots.size(), 2u);
  int32_t counted = 0;
  for (const BotOutcome& b : r.bots) {
    SCOPED_TRACE(std::string(PlayerName(b.player)));
    EXPECT_GT(b.plays, 0);
    counted += b.plays;
    // Exactly what `simulate` gives for that many plays of that bot.
    SimulationOptions sim;
    sim.plays = b.plays;
    sim.seed = 5;
    sim.players = {b.player};
    sim.jobs = 2;
    const LevelStats s = Simulation::Run({level}, config, sim)[0];
    EXPECT_EQ(b.wins, s.wins);
    EXPECT_NEAR(b.meanScore, s.meanScore, 1e-6);
    EXPECT_NEAR(b.meanStars, s.meanStars, 1e-9);
  }
  EXPECT_LE(counted, done);
  EXPECT_GE(counted, done - 2 * options.jobs) << "finished plays left out of the report";
}

// With the plan's seed, plays and tap time, a trial of a shipped level suggests the thresholds
// the generator gave it: a score goal, blocks to collect, and collectables only (no least score).
TEST(LevelTrialTest, SuggestsTheThresholdsTheGeneratorChose) {
  const PlanResult plan = LoadPlan((std::filesystem::path(PQ_ASSETS_DIR).parent_path() / "tools/levels/plan.json"));
  ASSERT_TRUE(plan.plan) << plan.error;
  for (int n : {5, 7, 106}) {
    SCOPED_TRACE("level " + std::to_string(n));
    pq::GameConfiguration config;
    const pq::Level level = Shipped(n, &config);
    TrialOptions options;
    options.plays = plan.plan->calibrationPlays;
    options.seed = plan.plan->seed;
    options.players = {Player::Greedy};
    options.bot.secondsPerTap = plan.plan->secondsPerTap;
    options.stars = plan.plan->stars;
    LevelTrial trial(level, n, plan.plan->configuration, options);
    trial.Wait();
    const TrialReport r = trial.Report();
    ASSERT_TRUE(r.suggested);
    EXPECT_EQ(r.suggested->score1, level.score1);
    EXPECT_EQ(r.suggested->score2, level.score2);
    EXPECT_EQ(r.suggested->score3, level.score3);
  }
}

class TrialPanelTest : public pqtest::SdlFrameTest {};

// The curve from a simulation.csv instead of a measurement of its own; a stopped panel shows
// what was played and is no longer running.
TEST_F(TrialPanelTest, ReadsTheCurveFromSimulateOutputAndStops) {
  std::vector<pq::Level> levels;
  pq::GameConfiguration config;
  std::string error;
  ASSERT_TRUE(LevelFiles::Read(PQ_ASSETS_DIR, 0, 29, levels, config, error)) << error;
  SimulationOptions sim;
  sim.plays = 2;
  sim.players = {Player::Greedy, Player::Random};
  const std::vector<LevelStats> stats = Simulation::Run(levels, config, sim);
  pqtest::TempDir dir("trial-csv");
  pqtest::WriteFile(dir / "simulation.csv", Simulation::Csv(stats));

  engine::GameObject* side = engine::ui::CreateUiObject("Side", engine::ui::CreateCanvas("Canvas"));
  auto* panel = side->AddComponent<pqeditor::TrialPanel>();
  panel->curveCsv = (dir / "simulation.csv").string();
  panel->Start(levels[20], 20, config, 3, 100000);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (panel->State()["progress"]["done"] < 4 && Clock::now() < deadline) Frames(1);
  panel->Cancel();
  while (panel->Running() && Clock::now() < deadline) Frames(1);
  ASSERT_FALSE(panel->Running());
  Frames(1);
  const nlohmann::json s = panel->State();
  EXPECT_TRUE(s["cancelled"]);
  ASSERT_TRUE(s["results"].is_object());
  EXPECT_LT(s["progress"]["done"], s["progress"]["total"]);
  EXPECT_GT(s["results"]["bots"][0]["plays"], 0);

  const nlohmann::json& curve = s["curve"];
  EXPECT_EQ(curve["source"], "csv");
  EXPECT_EQ(curve["levels"], 30);
  EXPECT_TRUE(curve["complete"]);
  double mean = 0;  // levels 15-29: this level's window
  for (const LevelStats& st : stats)
    if (st.player == Player::Greedy && st.levelId >= 15) mean += st.winRate() / 15;
  EXPECT_NEAR(curve["window"]["mean"].get<double>(), mean, 1e-3);
  EXPECT_NEAR(curve["window"]["shippedWinRate"].get<double>(), stats[40].winRate(), 1e-3);
}

TEST_F(TrialPanelTest, KeepsTheFrameGoingThenShowsResultsAndTheCurve) {
  pq::GameConfiguration config;
  const int n = 107;
  const pq::Level level = Shipped(n, &config);
  engine::GameObject* canvas = engine::ui::CreateCanvas("Canvas");
  engine::GameObject* side = engine::ui::CreateUiObject("Side", canvas);
  auto* rect = engine::ui::RectOf(side);
  rect->SetAnchors({0.44f, 0.1f}, {0.99f, 0.9f});
  rect->sizeDelta = {0, 0};
  auto* panel = side->AddComponent<pqeditor::TrialPanel>();
  panel->curvePlays = 3;  // a rough curve, enough for a picture
  const int plays = 30;
  panel->Start(level, n, config, 99, plays);
  ASSERT_TRUE(panel->Running());

  int framesWhilePlaying = 0;
  bool sawPartialProgress = false;
  double slowestFrame = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(110);
  while (panel->Running() && Clock::now() < deadline) {
    const auto before = Clock::now();
    Frames(1);
    slowestFrame = std::max(slowestFrame, std::chrono::duration<double>(Clock::now() - before).count());
    const nlohmann::json s = panel->State();
    const int done = s["progress"]["done"];
    if (done < 2 * plays) {
      ++framesWhilePlaying;
      EXPECT_TRUE(s["results"].is_null());
      if (done >= plays / 2 && !sawPartialProgress) {
        sawPartialProgress = true;
        Draw(540, 960);
        std::string error;
        ASSERT_TRUE(offscreen_->SavePng((pqtest::ArtefactDir() / "trial-playing-0.png").string(), error)) << error;
      }
    }
  }
  ASSERT_FALSE(panel->Running()) << panel->State().dump();
  EXPECT_GT(framesWhilePlaying, 5);
  EXPECT_TRUE(sawPartialProgress);
  EXPECT_LT(slowestFrame, 1.0) << "a frame waited for the plays";
  Frames(1);

  const nlohmann::json s = panel->State();
  ASSERT_TRUE(s["results"].is_object()) << s.dump();
  EXPECT_EQ(s["progress"]["done"], 2 * plays);
  // The same plays as a trial of its own on the seed.
  TrialOptions options;
  options.plays = plays;
  options.seed = 99;
  LevelTrial direct(level, n, config, options);
  direct.Wait();
  const TrialReport r = direct.Report();
  ASSERT_EQ(s["results"]["bots"].size(), 2u);
  for (size_t b = 0; b < 2; ++b) {
    EXPECT_EQ(s["results"]["bots"][b]["player"], std::string(PlayerName(r.bots[b].player)));
    EXPECT_EQ(s["results"]["bots"][b]["wins"], r.bots[b].wins);
    EXPECT_EQ(s["results"]["bots"][b]["plays"], plays);
  }
  ASSERT_TRUE(r.suggested);
  EXPECT_EQ(s["results"]["suggested"]["score2"], r.suggested->score2);
  // The curve: every shipped level measured, this level in the window of levels 105-119.
  const nlohmann::json& curve = s["curve"];
  EXPECT_TRUE(curve["ready"]);
  EXPECT_TRUE(curve["complete"]);
  EXPECT_EQ(curve["levels"], LevelFiles::Count(PQ_ASSETS_DIR));
  EXPECT_EQ(curve["window"]["index"], 7);
  EXPECT_EQ(curve["window"]["first"], 105);
  EXPECT_DOUBLE_EQ(curve["window"]["winRate"].get<double>(), r.bots[0].winRate());
  EXPECT_TRUE(curve["window"]["mean"].is_number());
  EXPECT_TRUE(curve["window"]["target"].is_number());
  EXPECT_TRUE(curve["window"]["problems"].is_array());

  for (int code = 0; code < 3; ++code) {
    pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", code);
    Frames(2);
    const std::string name = "trial-" + std::to_string(code);
    for (auto* t : side->GetComponentsInChildren<engine::ui::Text>())
      EXPECT_TRUE(fonts_->MissingGlyphs(t->text).empty()) << name << ": \"" << t->text << "\"";
    Draw(540, 960);
    std::string error;
    const auto file = pqtest::ArtefactDir() / (name + ".png");
    ASSERT_TRUE(offscreen_->SavePng(file.string(), error)) << error;
    EXPECT_GT(pqtest::Colours(file), 8u) << name << " looks blank";
    pqtest::ExpectCleanLayout(*fonts_, name);
  }
  pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", 0);
}

}  // namespace
