// TrialPanel: the level editor's "Try" area. Start() has the bots play the edited level in the
// background (LevelTrial) and the panel draws, inside its own rectangle, a progress bar and a
// table per bot that follows the plays, then the whole trial's table, the suggested star scores
// and the difficulty curve: the shipped levels' greedy win rates, the plan's target per level,
// the mean of each window of levels and this level against its window. The frame never waits
// for the plays.
//
// The curve of the shipped levels is measured once per panel, in the background too (greedy
// plays on the same seeds as `pebblequest-levels simulate`), unless `curveCsv` names a
// simulation.csv written by `simulate --out`, which is read instead.
//
// Lifetime: the panel owns its trial and its curve measurement; destroying it (or its object)
// stops both and waits for the play each worker is in.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "match3/GameConfiguration.h"
#include "match3/Level.h"
#include "tools/levels/LevelTrial.h"

namespace engine {
class GameObject;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace pqeditor {

class TrialPanel : public engine::Component {
 public:
  // Settings read by the next Start().
  int32_t jobs = 2;         // worker threads of the trial, and of the curve
  int32_t curvePlays = 20;  // greedy plays per shipped level for the curve
  std::string assetsDir;    // Levels/ and game_configuration.json; "": the game's assets
  std::string planPath;     // the difficulty plan; "" for tools/levels/plan.json
  std::string curveCsv;     // a simulation.csv to read the curve from instead

  TrialPanel();
  ~TrialPanel() override;

  // Starts a trial of `plays` plays per bot (a trial still running is stopped first).
  void Start(const pq::Level& level, int32_t levelIndex, const pq::GameConfiguration& config, uint64_t seed,
             int32_t plays);
  // True while the bots play this level or the shipped levels' curve is being measured.
  bool Running() const;
  // Stops the trial and the curve measurement; what was played is kept and shown.
  void Cancel();
  // Progress, results and the curve, for the automation driver's state.
  nlohmann::json State() const;

 protected:
  using engine::Component::Start;
  void Update(const engine::Time& time) override;
  void OnDestroy() override;

 private:
  struct Curve;
  struct Ui;

  void Build();
  void Invalidate();
  void Refresh();
  void DrawResults();
  void DrawChart();
  // This level against its window of the curve and the plan, with `report`'s greedy win rate.
  nlohmann::json WindowState(const pqlevels::TrialReport* report) const;

  std::unique_ptr<pqlevels::LevelTrial> trial_;
  std::optional<pqlevels::TrialReport> report_;  // the last report drawn
  pq::Level level_;
  int32_t levelIndex_ = 0;
  uint64_t seed_ = 0;
  int32_t plays_ = 0;
  std::unique_ptr<Curve> curve_;
  bool curveDrawn_ = false;
  std::unique_ptr<Ui> ui_;
  int32_t shownLang_ = -1;
  // What is on screen; -1: to be drawn again.
  int32_t shownDone_ = -1;
  int32_t shownStage_ = -1;
  int32_t shownCurvePercent_ = -1;
};

}  // namespace pqeditor
