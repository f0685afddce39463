// pebblequest-levels: makes the shipped levels from the difficulty plan (generate), plays
// them with the level bots to measure the difficulty curve (simulate), and edits one level in
// the level editor, in a window or headless (edit). See docs/levels.md.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "engine/HeadlessRunner.h"
#include "engine/sdl/DesktopBackend.h"
#include "tools/editor/EditorSetup.h"
#include "tools/levels/DifficultyChart.h"
#include "tools/levels/DifficultyCurve.h"
#include "tools/levels/LevelFiles.h"
#include "tools/levels/LevelGenerator.h"
#include "tools/levels/LevelPlan.h"
#include "tools/levels/Simulation.h"

namespace {

using namespace pqlevels;

// Progress on one line of the standard error, redrawn at most every few percent.
std::function<void(int32_t, int32_t)> ProgressLine(const std::string& what) {
  // Shared, because copies of a std::function copy its captures: all copies then agree on what was
  // drawn last.
  auto last = std::make_shared<int>(-1);
  return [what, last](int32_t done, int32_t total) {
    // An empty job counts as complete, which also avoids a division by zero.
    int pct = total ? done * 100 / total : 100;
    // Redraws when the percentage enters another step of five: after 12, 14 is skipped (both give
    // 2) and 15 is drawn (3). The start value -1 divides to 0, so nothing appears below 5 percent.
    // The final call is drawn in any case, since it ends the line.
    if (pct / 5 == *last / 5 && done != total) return;
    *last = pct;
    std::fprintf(stderr, "\r%s %d/%d (%d%%)", what.c_str(), done, total, pct);
    if (done == total) std::fprintf(stderr, "\n");
  };
}

// Accepts "N" or "A-B". On failure the outputs may already be changed, so they are not to be used
// then.
bool ParseRange(const std::string& text, int& first, int& last) {
  try {
    size_t dash = text.find('-');
    size_t used = 0;
    if (dash == std::string::npos) {
      first = last = std::stoi(text, &used);
      // stoi stops at the first character it cannot use, so the count tells whether all was read:
      // "12x" uses 2 of 3 characters and is refused.
      return used == text.size();
    }
    // A leading dash leaves an empty first part, on which stoi throws; "-5" is therefore refused
    // instead of read as a negative number. "8-" fails the same way on its second part.
    first = std::stoi(text.substr(0, dash), &used);
    if (used != dash) return false;
    std::string tail = text.substr(dash + 1);
    last = std::stoi(tail, &used);
    // Refuses a range that runs backwards: "3-7" passes, "7-3" does not.
    return used == tail.size() && first >= 0 && last >= first;
  } catch (const std::exception&) {
    return false;
  }
}

// When the file cannot be opened, the stream is already in a failed state, the insertion does
// nothing and the result is false.
bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Returns the exit status: 2 for a plan that cannot be used, 1 when generating or writing fails.
// All levels are generated before the first one is written, so a failed generation leaves the
// output directory as it was.
int Generate(const std::string& planPath, const std::string& outDir, int jobs) {
  PlanResult plan = LoadPlan(planPath);
  if (!plan.plan) {
    std::cerr << plan.error << "\n";
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  GenerateResult result = LevelGenerator::Generate(*plan.plan, jobs, ProgressLine("tuning levels"));
  if (!result.error.empty()) {
    std::cerr << result.error << "\n";
    return 1;
  }
  std::vector<pq::Level> levels;
  int clamped = 0;
  double tuned = 0;
  std::printf("%5s  %-11s  %6s  %6s  %s\n", "level", "limit", "target", "tuned", "stars at");
  // The table is printed before the files are written, so it can still be read when writing fails.
  for (const GeneratedLevel& g : result.levels) {
    const pq::Level& l = g.level;
    std::string limit = std::to_string(l.limit) + (l.limitType == pq::LimitType::Moves ? " moves" : " s");
    std::printf("%5d  %-11s  %6.2f  %6.2f  %d/%d/%d%s\n", l.id, limit.c_str(), g.targetWinRate, g.tunedWinRate,
                l.score1, l.score2, l.score3, g.limitClamped ? "  (limit held at the plan's bound)" : "");
    levels.push_back(g.level);
    // The flag adds 1 for each level whose limit was held at the plan's bound.
    clamped += g.limitClamped;
    tuned += g.tunedWinRate;
  }
  std::string error;
  if (!LevelFiles::Write(outDir, levels, plan.plan->configuration, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("wrote %zu levels and game_configuration.json to %s in %.1f s\n", levels.size(), outDir.c_str(), seconds);
  // The test for an empty list avoids dividing by zero when the plan yields no levels.
  std::printf("mean greedy win rate on the calibration plays: %.2f; limits held at the plan's bounds: %d\n",
              levels.empty() ? 0.0 : tuned / levels.size(), clamped);
  return 0;
}

// The command line options write straight into these fields, so the values here are also the
// defaults shown in the help. An empty level range stands for all levels, and an empty output
// directory means that no files are written.
struct SimulateArgs {
  std::string assets = PQ_ASSETS_DIR;
  std::string levels;
  int plays = 50;  // enough for the curve check to be steady (see docs/levels.md)
  std::string player = "greedy";
  int jobs = 0;
  std::string out;
  uint64_t seed = 2026;
  double secondsPerTap = 1.5;
};

// Arguments are checked before any level is read, and a bad one gives status 2; failures to read
// or write files give 1.
int Simulate(const SimulateArgs& a) {
  SimulationOptions options;
  // "both" stands for greedy and random; the random-any player runs only when named on its own.
  if (a.player == "both")
    options.players = {Player::Greedy, Player::Random};
  else if (auto p = ParsePlayer(a.player))
    options.players = {*p};
  else {
    std::cerr << "--player: expected greedy, random, random-any or both, got " << a.player << "\n";
    return 2;
  }
  const int available = LevelFiles::Count(a.assets);
  if (available == 0) {
    std::cerr << "no level files in " << a.assets << "/Levels\n";
    return 2;
  }
  // Levels count from 0, so with 40 files the default range is 0-39.
  int first = 0, last = available - 1;
  if (!a.levels.empty() && !ParseRange(a.levels, first, last)) {
    std::cerr << "--levels: expected A-B or N, got " << a.levels << "\n";
    return 2;
  }
  // Testing the upper end is enough, as ParseRange has made sure that the first level is not above
  // the last.
  if (last >= available) {
    std::cerr << "--levels: only levels 0-" << available - 1 << " exist\n";
    return 2;
  }
  std::vector<pq::Level> levels;
  pq::GameConfiguration config;
  std::string error;
  if (!LevelFiles::Read(a.assets, first, last, levels, config, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  options.plays = a.plays;
  options.jobs = a.jobs;
  options.seed = a.seed;
  options.bot.secondsPerTap = a.secondsPerTap;
  options.progress = ProgressLine("playing");

  auto start = std::chrono::steady_clock::now();
  std::vector<LevelStats> stats = Simulation::Run(levels, config, options);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Only the table goes to standard output. Progress and remarks go to standard error, so the
  // table can be redirected cleanly.
  std::cout << Simulation::Table(stats);

  std::fprintf(stderr, "%zu levels x %d plays x %zu players in %.1f s\n", levels.size(), a.plays,
               options.players.size(), seconds);
  std::fputs(Simulation::StarlessWins(stats).c_str(), stderr);
  // The rates are passed on without level numbers, so the curve is checked only when the run
  // starts at level 0 and the greedy player took part.
  if (first == 0 &&
      std::find(options.players.begin(), options.players.end(), Player::Greedy) != options.players.end()) {
    std::vector<double> rates = Simulation::GreedyWinRates(stats);
    std::vector<std::string> problems = DifficultyCurve::Check(rates);
    std::fprintf(stderr, "difficulty curve: %s%s\n", problems.empty() ? "as intended" : "off",
                 a.plays < 50 ? " (with fewer than 50 plays per level the check is noisy; the tests use 50)" : "");
    // Problems with the curve are only reported: they do not change the exit status.
    for (const auto& p : problems) std::fprintf(stderr, "  %s\n", p.c_str());
  }
  if (!a.out.empty()) {
    std::error_code ec;
    // The error code replaces an exception and is tested together with the two writes. These run
    // in order, so a failed CSV means the chart is not attempted.
    std::filesystem::create_directories(a.out, ec);
    const auto dir = std::filesystem::path(a.out);
    if (ec || !WriteText(dir / "simulation.csv", Simulation::Csv(stats)) ||
        !WriteText(dir / "difficulty.svg", DifficultyChart::Svg(stats))) {
      std::cerr << "cannot write the results to " << a.out << "\n";
      return 1;
    }
    std::fprintf(stderr, "wrote %s and %s\n", (dir / "simulation.csv").c_str(), (dir / "difficulty.svg").c_str());
  }
  return 0;
}

// A level of -1 means that none was given, which Edit resolves according to whether a new level is
// wanted.
struct EditArgs {
  std::string assets = PQ_ASSETS_DIR;
  std::string plan = std::string(PQ_ASSETS_DIR) + "/../tools/levels/plan.json";
  int level = -1;
  bool newLevel = false;
  int width = 7, height = 7;
  std::string curve;  // a simulation.csv for the curve of Try
  engine::RunOptions run;
};

// Takes its arguments by value because it fills in the first scene and the data directory before
// starting the run.
int Edit(EditArgs a) {
  const int count = LevelFiles::Count(a.assets);
  pqeditor::EditorSettings settings;
  settings.assetsDir = a.assets;
  settings.planPath = a.plan;
  settings.newLevel = a.newLevel;
  settings.newWidth = a.width;
  settings.newHeight = a.height;
  // A seed of 0 counts as not given and becomes 1, so runs without a seed all start from the same
  // one.
  settings.seed = a.run.seed ? a.run.seed : 1;
  settings.curveCsv = a.curve;
  // A new level goes after the last one unless a number is given (then it replaces that one).
  settings.level = a.level >= 0 ? a.level : a.newLevel ? count : 0;
  // With 40 levels, 0-39 can be opened and no number opens 0. In a directory without levels even 0
  // is refused, so the only way in is a new level.
  if (!a.newLevel && settings.level >= count) {
    std::cerr << "edit: only levels 0-" << count - 1 << " exist in " << a.assets << "/Levels (--new makes one)\n";
    return 2;
  }
  // A new level may take the next free number but leave no gap: with 40 levels, 40 is added at the
  // end, 12 replaces that level and 41 is refused.
  if (a.newLevel && settings.level > count) {
    std::cerr << "edit: a new level is " << count << " (after the last) or replaces one of 0-" << count - 1 << "\n";
    return 2;
  }
  a.run.firstScene = pqeditor::kEditorSceneName;
  // The editor keeps its preferences (its language) apart from the game's.
  if (a.run.dataDir.empty()) a.run.dataDir = engine::ResolveDataDir("") + "/editor";
  const int lang = a.run.lang;
  // The settings are held by reference; they live in this function, which does not return before
  // RunGame does.
  auto install = [&settings, lang](engine::Engine& engine, engine::AutomationDriver* driver) {
    pqeditor::InstallEditor(engine, driver, settings, lang);
  };
  return engine::RunGame(a.run, install, engine::sdl::DesktopBackend());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Pebble Quest level tools: generate the levels from the plan, simulate plays"};
  // Exactly one subcommand is required, which lets the end of main treat "neither generate nor
  // edit" as simulate.
  app.require_subcommand(1);

  // The parser keeps references to these variables and fills them during parsing, so they must
  // stay alive until then.
  std::string planPath, outDir;
  int generateJobs = 0;
  CLI::App* generate = app.add_subcommand("generate", "write DIR/Levels/0..N-1.json and DIR/game_configuration.json");
  generate->add_option("--plan", planPath, "the difficulty plan (tools/levels/plan.json)")->required();
  generate->add_option("--out", outDir, "output directory (e.g. assets)")->required();
  generate->add_option("--jobs", generateJobs, "worker threads, 0: all cores")->capture_default_str();

  SimulateArgs s;
  CLI::App* simulate = app.add_subcommand("simulate", "play the level files with the bots and report the curve");
  // capture_default_str records the value the field holds at this moment for the help text, so
  // defaults have to be in place before the option is added.
  simulate->add_option("--assets", s.assets, "directory holding Levels/ and game_configuration.json")
      ->capture_default_str();
  simulate->add_option("--levels", s.levels, "levels A-B (default: all)");
  simulate->add_option("--plays", s.plays, "plays per level and player")
      ->capture_default_str()
      ->check(CLI::Range(1, 100000));
  simulate->add_option("--player", s.player, "greedy, random, random-any or both")->capture_default_str();
  simulate->add_option("--jobs", s.jobs, "worker threads, 0: all cores")->capture_default_str();
  simulate->add_option("--out", s.out, "write simulation.csv and difficulty.svg here");
  simulate->add_option("--seed", s.seed, "base seed of the plays")->capture_default_str();
  simulate->add_option("--seconds-per-tap", s.secondsPerTap, "level time one tap costs on timed levels")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 30.0));

  EditArgs e;
  CLI::App* edit = app.add_subcommand("edit", "open level N in the level editor (a window, or headless)");
  // Without dashes in its name this is a positional argument: "edit 12" opens level 12.
  edit->add_option("level", e.level, "the level to open; with --new the one to replace (default: after the last)");
  edit->add_flag("--new", e.newLevel, "start from a blank board with the plan's defaults");
  edit->add_option("--width", e.width, "columns of a new board")->capture_default_str()->check(CLI::Range(1, 12));
  edit->add_option("--height", e.height, "rows of a new board")->capture_default_str()->check(CLI::Range(1, 12));
  edit->add_option("--assets", e.assets, "directory holding Levels/ and game_configuration.json")
      ->capture_default_str();
  edit->add_option("--plan", e.plan, "the plan whose defaults a new level takes")->capture_default_str();
  edit->add_flag("--headless", e.run.headless, "run without a window");
  edit->add_flag("--automation", e.run.automation, "read JSON commands on standard input");
  edit->add_option("--lang", e.run.lang, "language: 0 English, 1 Simplified, 2 Traditional Chinese")
      ->check(CLI::Range(0, 2));
  edit->add_option("--seed", e.run.seed, "seed of the board's random cells, of the plays and of Try");
  edit->add_option("--curve", e.curve,
                   "Try reads the shipped levels' curve from this simulation.csv of simulate --out");
  edit->add_option("--data-dir", e.run.dataDir, "where the editor keeps its preferences");
  edit->add_option("--screenshot", e.run.screenshotPath, "headless: write a PNG of the editor, then stop");
  // Set before the option is added, so that the help shows 0.5 as the default.
  e.run.screenshotAfter = 0.5;
  edit->add_option("--after", e.run.screenshotAfter, "seconds before the screenshot")->capture_default_str();

  // On a parse error or a request for help, this macro prints the message and returns from main
  // with the parser's exit code, so the lines below see only valid arguments.
  CLI11_PARSE(app, argc, argv);
  if (generate->parsed()) return Generate(planPath, outDir, generateJobs);
  if (edit->parsed()) return Edit(e);
  return Simulate(s);
}
