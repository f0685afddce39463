// The level editor's "Try". BM_Trial: a trial of 200 plays per bot (greedy and random) of a
// shipped 9 × 9 level on two worker threads, start to report. BM_FrameIdle and
// BM_FrameWhileTrying: one headless engine frame of a canvas holding the trial panel, with its
// trial finished and drawn, and with a trial playing on two workers beside it (the progress bar
// moving every frame, the table drawn again every twentieth of the plays); BM_DrawnFrame… the
// same frames each drawn at 1080 × 1920 with SDL's software renderer. The end prints the frames
// per second while trying against idle. Run from a release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/sdl/FontLibrary.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "tools/editor/TrialPanel.h"
#include "tools/levels/LevelFiles.h"
#include "tools/levels/LevelTrial.h"
#include "tools/levels/Simulation.h"

using namespace engine;

namespace {

constexpr int kLevel = 107;  // 9 × 9

struct Shipped {
  std::vector<pq::Level> levels;
  pq::GameConfiguration config;
};

const Shipped& Level107() {
  static const Shipped shipped = [] {
    Shipped s;
    std::string error;
    if (!pqlevels::LevelFiles::Read(PQ_ASSETS_DIR, kLevel, kLevel, s.levels, s.config, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return s;
  }();
  return shipped;
}

void BM_Trial(benchmark::State& state) {
  const Shipped& s = Level107();
  if (s.levels[0].width != 9 || s.levels[0].height != 9) state.SkipWithError("level 107 is no longer 9 x 9");
  pqlevels::TrialOptions options;
  options.plays = 200;
  options.jobs = 2;
  int32_t wins = 0;
  for (auto _ : state) {
    pqlevels::LevelTrial trial(s.levels[0], kLevel, s.config, options);
    trial.Wait();
    wins = trial.Report().bots[0].wins;
  }
  state.counters["plays"] = 400;
  state.counters["greedyWins"] = wins;
}
BENCHMARK(BM_Trial)->Unit(benchmark::kMillisecond)->Iterations(5);

// Frames per second: [drawn][trying].
double g_fps[2][2] = {};

// The curve the panel draws, measured once here (5 greedy plays per level) so that neither
// frame benchmark has the curve's own thread playing beside it.
const std::string& CurveCsv() {
  static const std::string path = [] {
    std::vector<pq::Level> levels;
    pq::GameConfiguration config;
    std::string error;
    pqlevels::LevelFiles::Read(PQ_ASSETS_DIR, 0, pqlevels::LevelFiles::Count(PQ_ASSETS_DIR) - 1, levels, config, error);
    pqlevels::SimulationOptions options;
    options.plays = 5;
    options.jobs = 2;
    auto file = std::filesystem::temp_directory_path() / "pq-bench-trial-curve.csv";
    std::ofstream(file) << pqlevels::Simulation::Csv(pqlevels::Simulation::Run(levels, config, options));
    return file.string();
  }();
  return path;
}

void Frames(benchmark::State& state, bool trying, bool drawn) {
  Log::SetConsoleEnabled(false);
  const Shipped& s = Level107();
  const std::string& csv = CurveCsv();
  Engine engine(EngineOptions{});
  std::unique_ptr<sdl::SdlSystem> system;
  std::unique_ptr<sdl::FontLibrary> fonts;
  std::unique_ptr<sdl::OffscreenRenderer> renderer;
  if (drawn) {
    system = std::make_unique<sdl::SdlSystem>();
    fonts = std::make_unique<sdl::FontLibrary>();
    renderer = std::make_unique<sdl::OffscreenRenderer>(*fonts);
  }
  std::string error;
  GameObject* canvas = ui::CreateCanvas("Canvas");
  GameObject* area = ui::CreateUiObject("TryArea", canvas);
  auto* rect = ui::RectOf(area);
  rect->SetAnchors({0.4f, 0}, {1, 1});
  rect->sizeDelta = {0, 0};
  auto* panel = area->AddComponent<pqeditor::TrialPanel>();
  panel->curveCsv = csv;
  // Idle: a short trial played to its end and drawn. Trying: one far longer than the run.
  panel->Start(s.levels[0], kLevel, s.config, 2026, trying ? 20000 : 20);
  if (!trying)
    while (panel->Running()) engine.Step(1.0 / 60);
  engine.Step(1.0 / 60);
  int64_t frames = 0;
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    engine.Step(1.0 / 60);
    if (renderer && !renderer->Render(1080, 1920, error)) state.SkipWithError(error.c_str());
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (trying && !panel->Running()) state.SkipWithError("the trial ended during the run");
  const double fps = seconds > 0 ? frames / seconds : 0;
  state.counters["fps"] = fps;
  g_fps[drawn][trying] = fps;
  panel->Cancel();
}

void BM_FrameIdle(benchmark::State& state) { Frames(state, false, false); }
void BM_FrameWhileTrying(benchmark::State& state) { Frames(state, true, false); }
void BM_DrawnFrameIdle(benchmark::State& state) { Frames(state, false, true); }
void BM_DrawnFrameWhileTrying(benchmark::State& state) { Frames(state, true, true); }
BENCHMARK(BM_FrameIdle)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FrameWhileTrying)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_DrawnFrameIdle)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrawnFrameWhileTrying)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* what[2] = {"headless frames", "drawn frames"};
  for (int d = 0; d < 2; ++d)
    if (g_fps[d][0] > 0 && g_fps[d][1] > 0)
      std::printf("%s per second while trying / idle: %.0f / %.0f = %.2f\n", what[d], g_fps[d][1], g_fps[d][0],
                  g_fps[d][1] / g_fps[d][0]);
  return 0;
}
