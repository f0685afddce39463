// One frame of a busy scene: 5,000 objects (a tenth of them updating), 1,000 routines that
// keep waiting on game time and 1,000 looping tweens. Run from a release build.
#include <benchmark/benchmark.h>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Tween.h"

using namespace engine;

namespace {

// Fills an engine with objects, routines and tweens, then times Engine::Step alone. Spinner
// supplies two kinds of work: Update turns an angle, while Tick is a routine that waits, counts
// and waits again without end.
class Spinner : public Component {
 public:
  float angle = 0;
  int ticks = 0;
  Routine Tick(double every) {
    while (true) {
      co_await WaitForSeconds{every};
      ++ticks;
    }
  }

 protected:
  void Update(const Time& t) override { angle += static_cast<float>(t.deltaTime) * 90.0f; }
};

void BM_Frame(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  EngineOptions options;
  options.seed = 1;
  Engine engine(options);
  std::vector<GameObject*> rows;
  for (int r = 0; r < 50; ++r) rows.push_back(GameObject::Create("Row" + std::to_string(r)));
  int routines = 0, tweens = 0;
  // The 50 rows count towards the 5,000 objects, which leaves 4,950 cells, 99 under each row.
  for (int i = 0; i < 5000 - 50; ++i) {
    GameObject* obj = GameObject::Create("Cell" + std::to_string(i), rows[i % rows.size()]);
    if (i % 10 == 0) obj->AddComponent<Spinner>();
    if (routines < 1000) {
      Spinner* s = obj->GetComponent<Spinner>();
      if (!s) s = obj->AddComponent<Spinner>();
      // Waits run from 0.05 to 0.11 seconds, about 3 to 7 frames, so the routines do not all wake
      // in the same frame.
      s->StartRoutine(s->Tick(0.05 + (i % 7) * 0.01));
      ++routines;
    }
    if (tweens < 1000 && i % 4 == 1) {
      // Endless loops keep the number of tweens steady however long the measurement runs.
      TweenScale(obj, Vec3(1.2f, 1.2f, 1), 0.5f + (i % 5) * 0.1f).SetLoops(-1, LoopType::Yoyo);
      ++tweens;
    }
  }
  // Takes the work of the first frame out of the timing.
  engine.Step(1.0 / 60);
  for (auto _ : state) engine.Step(1.0 / 60);
  state.counters["objects"] = 5000;
  state.counters["routines"] = static_cast<double>(engine.routineCount());
  state.counters["tweens"] = tweens;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
