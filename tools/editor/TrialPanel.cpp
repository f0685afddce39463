/*
 * Runs a bot trial of one level beside a measurement of the shipped levels' win rates, and shows
 * both as a table and a chart. Start launches the two background jobs; Update then polls them
 * through Refresh, which redraws only what has changed since the last call. The jobs touch no UI
 * objects: the trial is read through its progress and report, the curve through atomics and a
 * `ready` flag. WindowState compares the trial with the curve for the chart and for State, which
 * returns the same facts as JSON.
 */
#include "tools/editor/TrialPanel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "tools/levels/DifficultyCurve.h"
#include "tools/levels/LevelFiles.h"
#include "tools/levels/LevelPlan.h"
#include "ui/UiKit.h"

namespace pqeditor {

using engine::Color;
using engine::GameObject;
using engine::ui::Image;
using engine::ui::Text;
using engine::ui::TextAnchor;
using nlohmann::json;
using pqlevels::Player;

namespace {

constexpr uint64_t kCurveSeed = 2026;    // simulate's default base seed
constexpr double kPlanTolerance = 0.10;  // a win rate this near the plan's target is on the plan
// Marks a level without a value. NaN is unequal even to itself, so readers must test with
// std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kStages = 20;  // the table is drawn again after each twentieth of the plays

constexpr Color kPaper{0.98f, 0.96f, 0.91f, 1};
constexpr Color kRule{0.86f, 0.82f, 0.74f, 1};
constexpr Color kBarBack{0.89f, 0.86f, 0.79f, 1};
constexpr Color kBarFill{0.55f, 0.80f, 0.45f, 1};
constexpr Color kPlot{1, 1, 1, 1};
constexpr Color kGrid{0.90f, 0.90f, 0.90f, 1};
constexpr Color kShipped{0.68f, 0.81f, 0.94f, 1};
constexpr Color kTarget{0.88f, 0.48f, 0.14f, 1};
constexpr Color kMean{0.04f, 0.24f, 0.40f, 1};
constexpr Color kThis{0.84f, 0.13f, 0.20f, 1};
constexpr Color kBand{1.0f, 0.93f, 0.66f, 1};
constexpr Color kGood{0.16f, 0.52f, 0.20f, 1};

std::string Lang(int32_t id) { return pq::LangManager::GetInstance().UpdateLang(id); }

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Takes a fraction, not a percentage: 0.456 gives "46 %".
std::string Percent(double share) { return Format("%.0f %%", 100.0 * share); }

// A UI object over the part [x0, x1] × [y0, y1] of its parent, in fractions of the parent's
// size, x from the left and y from the top.
GameObject* Area(const std::string& name, GameObject* parent, float x0, float y0, float x1, float y1) {
  GameObject* go = engine::ui::CreateUiObject(name, parent);
  auto* r = engine::ui::RectOf(go);
  // Anchors count y from the bottom, so the two y values are flipped and swapped: y from 0.085 to
  // 0.525 becomes anchors 0.475 to 0.915. With a zero sizeDelta the rectangle is exactly the
  // anchored span and follows its parent's size.
  r->SetAnchors({x0, 1 - y1}, {x1, 1 - y0});
  r->pivot = {0.5f, 0.5f};
  r->anchoredPosition = {0, 0};
  r->sizeDelta = {0, 0};
  return go;
}

Image* Box(const std::string& name, GameObject* parent, Color color, float x0, float y0, float x1, float y1) {
  auto* image = Area(name, parent, x0, y0, x1, y1)->AddComponent<Image>();
  image->color = color;
  // Drawn shapes take no part in pointer hits, and labels below are set the same way.
  image->raycastTarget = false;
  return image;
}

Text* Label(const std::string& name, GameObject* parent, int fontSize, float x0, float y0, float x1, float y1,
            TextAnchor alignment = TextAnchor::MiddleLeft, Color color = pq::uikit::kInk) {
  auto* text = Area(name, parent, x0, y0, x1, y1)->AddComponent<Text>();
  text->fontSize = fontSize;
  text->alignment = alignment;
  text->color = color;
  text->raycastTarget = false;
  return text;
}

std::string PlayerKey(Player p) { return std::string(pqlevels::PlayerName(p)); }

int32_t BotNameId(Player p) { return p == Player::Greedy ? 1473 : p == Player::Random ? 1474 : 1499; }

json SpreadJson(const pqlevels::Spread& s) { return {{"p10", s.p10}, {"p50", s.p50}, {"p90", s.p90}}; }

// The greedy win rate by level from a simulation.csv of `simulate --out`; empty when the file
// cannot be read or has no greedy rows.
std::vector<double> ReadCurveCsv(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  // Splits at every comma, with no support for quoted cells. An empty cell at the end of a line is
  // dropped, so "1,greedy," gives two cells.
  auto split = [](const std::string& text) {
    std::vector<std::string> cells;
    std::stringstream s(text);
    for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
    return cells;
  };
  const std::vector<std::string> head = split(line);
  // Columns are found by their header name, so their order in the file does not matter; -1 means
  // the column is absent.
  auto column = [&](const char* name) {
    auto at = std::find(head.begin(), head.end(), name);
    return at == head.end() ? -1 : static_cast<int>(at - head.begin());
  };
  const int levelAt = column("level"), playerAt = column("player"), rateAt = column("winRate");
  if (levelAt < 0 || playerAt < 0 || rateAt < 0) return {};
  std::vector<double> rates;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split(line);
    // The size check must come first, since it is what makes the index into cells valid for short
    // or blank rows.
    if (static_cast<int>(cells.size()) <= std::max({levelAt, playerAt, rateAt}) || cells[playerAt] != "greedy")
      continue;
    try {
      const int level = std::stoi(cells[levelAt]);
      // Bounds the level number before it decides the size of the vector.
      if (level < 0 || level > 100000) continue;
      // Rows may come in any order. If level 3 comes first, the vector grows to four entries and 0
      // to 2 stay NaN until their rows are read.
      if (level >= static_cast<int>(rates.size())) rates.resize(level + 1, kNaN);
      rates[level] = std::stod(cells[rateAt]);
    } catch (const std::exception&) {
      // One unreadable number discards the whole file. Measure takes the empty result as a sign to
      // simulate instead.
      return {};
    }
  }
  return rates;
}

}  // namespace

// The shipped levels' curve, measured on a thread of its own. The thread writes rates, targets
// and source before it sets `ready`; the panel reads them only after seeing it set.
struct TrialPanel::Curve {
  // Set by the panel and polled by the workers between plays, so a stop takes effect after the
  // plays in progress.
  std::atomic<bool> cancel{false};
  // Must be the last thing Measure writes on every way out: this atomic store is what makes the
  // plain fields below visible to the panel.
  std::atomic<bool> ready{false};
  std::atomic<int32_t> done{0};
  // Counted in plays, like `done`. It stays 0 until the level files have been read, and readers
  // must check for that before dividing.
  std::atomic<int32_t> total{0};
  bool complete = false;        // every level measured (false: stopped, or the files unreadable)
  std::string source;           // "simulation" or "csv"
  std::string error;            // why nothing could be measured
  std::vector<double> rates;    // greedy win rate by level, NaN where not measured
  std::vector<double> targets;  // the plan's target by level, NaN where not planned
  std::thread thread;

  // The flag goes up before the join, so the wait is short. Joining is required: destroying a
  // joinable std::thread ends the program, and the thread still uses this object.
  ~Curve() {
    cancel = true;
    if (thread.joinable()) thread.join();
  }

  // Runs on `thread`. A usable csv takes the place of the simulation, while an empty path or an
  // unusable file leads on to it.
  void Measure(const std::string& assets, const std::string& plan, const std::string& csv, int32_t plays,
               int32_t threads) {
    pqlevels::PlanResult planned = pqlevels::LoadPlan(plan);
    if (planned.plan) {
      // Sized by the number of planned levels. Ids outside that range are skipped, and positions
      // no id names stay NaN.
      targets.assign(planned.plan->levels.size(), kNaN);
      for (const pqlevels::PlannedLevel& p : planned.plan->levels)
        if (p.id >= 0 && p.id < static_cast<int32_t>(targets.size())) targets[p.id] = p.targetWinRate;
    }
    if (!csv.empty()) {
      rates = ReadCurveCsv(csv);
      if (!rates.empty()) {
        source = "csv";
        // A csv with gaps is still used, but does not count as complete.
        complete = std::none_of(rates.begin(), rates.end(), [](double r) { return std::isnan(r); });
        ready = true;
        return;
      }
    }
    source = "simulation";
    std::vector<pq::Level> levels;
    pq::GameConfiguration config;
    const int count = pqlevels::LevelFiles::Count(assets);
    if (count == 0 || !pqlevels::LevelFiles::Read(assets, 0, count - 1, levels, config, error)) {
      // Reading is not tried when the count is 0, so `error` is still empty and gets its text
      // here.
      if (error.empty()) error = "no level files in " + assets + "/Levels";
      ready = true;
      return;
    }
    // At least one play per level keeps the win rate from dividing by zero.
    plays = std::max(1, plays);
    rates.assign(levels.size(), kNaN);
    // Set after `rates` has its final size. From here on the workers write elements but never
    // resize the vector.
    total = static_cast<int32_t>(levels.size()) * plays;
    // Each level is played by one thread, its plays on simulate's seeds.
    std::atomic<size_t> next{0};
    auto work = [&] {
      // Each fetch-and-increment claims one level for one worker. No two workers write the same
      // element of `rates`, so no lock is needed, and quick workers simply claim more levels.
      for (size_t n = next++; n < levels.size() && !cancel; n = next++) {
        const pqlevels::LevelBot bot(levels[n], config);
        int32_t wins = 0, k = 0;
        for (; k < plays && !cancel; ++k, ++done)
          wins +=
              bot.Play(Player::Greedy, pqlevels::LevelBot::PlaySeed(kCurveSeed, levels[n].id, k, Player::Greedy)).won;
        // A level stopped partway stays NaN, so a rate from too few plays is not mistaken for a
        // measured one.
        if (k == plays) rates[n] = static_cast<double>(wins) / plays;
      }
    };
    std::vector<std::thread> helpers;
    // Counting starts at 1 because this thread works too: four threads mean three helpers.
    for (int32_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // The helpers must end before `ready` is set and before this function returns, because they
    // write `rates` and hold references to its local variables.
    for (std::thread& t : helpers) t.join();
    complete = !cancel;
    ready = true;
  }
};

// The panel's objects. Everything lies under `root`, which covers the panel.
struct TrialPanel::Ui {
  GameObject* root = nullptr;
  // The panel size this layout was built for; Update compares it with the current size to decide
  // on a rebuild.
  engine::Vec2 size;
  int font = 24;
  Text* title = nullptr;
  Image* barFill = nullptr;
  Text* barText = nullptr;
  // The results and chart areas are destroyed and created anew at each redraw, so no pointer to
  // their children is kept.
  GameObject* results = nullptr;
  GameObject* chart = nullptr;
};

// Constructor and destructor are defined here, where Curve and Ui are complete types, as their
// owning pointers need for deletion.
TrialPanel::TrialPanel() = default;
TrialPanel::~TrialPanel() = default;

void TrialPanel::Start(const pq::Level& level, int32_t levelIndex, const pq::GameConfiguration& config, uint64_t seed,
                       int32_t plays) {
  trial_.reset();  // stops and waits for a trial still running
  level_ = level;
  levelIndex_ = levelIndex;
  seed_ = seed;
  plays_ = plays;
  pqlevels::TrialOptions options;
  options.plays = plays;
  options.seed = seed;
  options.jobs = jobs;
  trial_ = std::make_unique<pqlevels::LevelTrial>(level, levelIndex, config, options);
  // The previous trial's report must go, or the chart would mark its win rate at the new level's
  // position.
  report_.reset();
  // The curve is independent of the level on trial, so it is kept between trials. It is measured
  // again only if it was cancelled before completing; a cancel that came after completion changes
  // nothing. `complete` may be read here because `ready` is tested first.
  if (!curve_ || (curve_->cancel && !(curve_->ready && curve_->complete))) {
    // First trial, or the last measurement was stopped: measure the shipped levels (again).
    curve_.reset();
    curve_ = std::make_unique<Curve>();
    std::string plan = planPath;
    if (plan.empty()) plan = (std::filesystem::path(PQ_ASSETS_DIR).parent_path() / "tools/levels/plan.json").string();
    const std::string assets = assetsDir.empty() ? std::string(PQ_ASSETS_DIR) : assetsDir;
    // The settings are copied into the thread, so later changes to the panel's fields do not reach
    // it. The raw pointer stays valid because Curve's destructor joins the thread.
    curve_->thread = std::thread([curve = curve_.get(), assets, plan, csv = curveCsv, n = curvePlays, j = jobs] {
      curve->Measure(assets, plan, csv, n, std::max(1, j));
    });
  }
  Invalidate();
  // Without a game object yet, building is left to the first Update.
  if (!ui_ && gameObject()) Build();
  Refresh();
}

// True while either job is at work, so a finished trial can still report running during the curve
// measurement.
bool TrialPanel::Running() const { return (trial_ && !trial_->Finished()) || (curve_ && !curve_->ready); }

// Only requests the stop and returns at once. Both objects stay, so Refresh can still show what
// was played.
void TrialPanel::Cancel() {
  if (trial_) trial_->Cancel();
  if (curve_) curve_->cancel = true;
}

// Curve's destructor waits for its thread, so no measurement outlives the panel's object.
void TrialPanel::OnDestroy() {
  trial_.reset();
  curve_.reset();
}

void TrialPanel::Update(const engine::Time&) {
  if (!trial_) return;
  auto* rect = engine::ui::RectOf(gameObject());
  // Font sizes are computed from the panel's size, so a resize needs a full rebuild, not just
  // stretched anchors.
  if (!ui_ || (rect && (rect->size().x != ui_->size.x || rect->size().y != ui_->size.y))) {
    Build();
    Invalidate();
  }
  Refresh();
}

// Destroying the root takes the old objects with it, and the new Ui starts with empty texts. What
// was shown before must therefore be drawn again.
void TrialPanel::Build() {
  if (ui_ && ui_->root) engine::Destroy(ui_->root);
  ui_ = std::make_unique<Ui>();
  auto* rect = engine::ui::RectOf(gameObject());
  ui_->size = rect ? rect->size() : engine::Vec2{600, 1400};
  // One line of text is a 38th of the panel's height, held to what the width allows.
  const float line = std::min(ui_->size.y / 38.0f, ui_->size.x / 16.0f);
  // For a 600 × 1400 panel the height allows 36.8 per line and the width 37.5. The smaller one
  // counts and gives font size 22; very small panels stop at 12.
  ui_->font = std::max(12, static_cast<int>(line * 0.62f));
  ui_->root = Area("TrialArea", gameObject(), 0, 0, 1, 1);
  Box("Paper", ui_->root, kPaper, 0, 0, 1, 1);
  ui_->title = Label("Title", ui_->root, static_cast<int>(ui_->font * 1.2f), 0.04f, 0.005f, 0.96f, 0.04f,
                     TextAnchor::MiddleLeft, pq::uikit::kTitle);
  ui_->title->bold = true;
  Box("BarBack", ui_->root, kBarBack, 0.04f, 0.047f, 0.96f, 0.077f);
  // Starts with no width, its right edge on its left one. Refresh moves the right anchor.
  ui_->barFill = Box("BarFill", ui_->root, kBarFill, 0.04f, 0.047f, 0.04f, 0.077f);
  ui_->barText =
      Label("BarText", ui_->root, ui_->font, 0.06f, 0.047f, 0.94f, 0.077f, TextAnchor::MiddleCenter, pq::uikit::kInk);
  ui_->results = Area("Results", ui_->root, 0.04f, 0.085f, 0.96f, 0.525f);
  ui_->chart = Area("Chart", ui_->root, 0.04f, 0.53f, 0.96f, 0.995f);
  // No real language is expected to match -1, so the next Refresh sees a change and invalidates
  // everything drawn.
  shownLang_ = -1;
}

// Counts, stages and percentages are not negative, so -1 differs from any of them and forces the
// next Refresh to draw.
void TrialPanel::Invalidate() {
  shownDone_ = -1;
  shownStage_ = -1;
  shownCurvePercent_ = -1;
  curveDrawn_ = false;
}

void TrialPanel::Refresh() {
  if (!ui_ || !trial_) return;
  const int32_t lang = pq::LangManager::GetInstance().lang();
  if (lang != shownLang_) {
    shownLang_ = lang;
    Invalidate();
  }
  const pqlevels::LevelTrial::Progress progress = trial_->progress();
  const bool finished = trial_->Finished();
  // The table follows the plays in twentieths, then shows the whole trial.
  const int32_t stage = finished                                ? kStages + 2
                        : progress.done == 0 || !progress.total ? 0
                                                                : 1 + progress.done * kStages / progress.total;
  // With 200 plays, 9 done is stage 1, 10 done is stage 2 and 200 done is stage 21. A finished
  // trial is stage 22, so the table is drawn once more even if the last play was already counted.
  // Stage 0 means nothing has been played.
  if (progress.done != shownDone_ || stage != shownStage_) {
    shownDone_ = progress.done;
    ui_->title->text = Lang(1492) + " " + std::to_string(levelIndex_) + " · " + Lang(1470);
    const float share = progress.total ? static_cast<float>(progress.done) / progress.total : 1.0f;
    auto* fill = engine::ui::RectOf(ui_->barFill->gameObject());
    // 0.92 is the bar's full width, from 0.04 to 0.96; half the plays put the right edge at 0.50.
    fill->anchorMax.x = fill->anchorMin.x + 0.92f * share;
    std::string counts = std::to_string(progress.done) + " / " + std::to_string(progress.total);
    if (!finished)
      ui_->barText->text = Lang(1471) + " " + counts;
    else if (progress.done < progress.total)
      ui_->barText->text = Lang(1472) + " · " + Lang(1471) + " " + counts;
    else
      ui_->barText->text = Lang(1498) + " · " + Lang(1471) + " " + counts;
  }
  if (stage != shownStage_) {
    shownStage_ = stage;
    // Before the first play there is nothing to tabulate, unless the trial has already ended.
    if (progress.done > 0 || finished) {
      report_ = trial_->Report();
      DrawResults();
      curveDrawn_ = false;  // the chart marks this level's result
    }
  }
  // Called on every Refresh while the curve is being measured, since the flag stays false until
  // then. DrawChart itself skips calls that would change nothing.
  if (!curveDrawn_) DrawChart();
}

void TrialPanel::DrawResults() {
  if (ui_->results) engine::Destroy(ui_->results);
  ui_->results = Area("Results", ui_->root, 0.04f, 0.085f, 0.96f, 0.525f);
  if (!report_) return;
  const pqlevels::TrialReport& r = *report_;
  const bool timed = r.limitType == pq::LimitType::Time;
  const int font = ui_->font;
  // A bot takes five rows and a half-row gap. Two bots and the two star lines fill 13 of the 14.2
  // rows; a new row means lowering this height.
  const float row = 1.0f / 14.2f;
  float y = 0;
  // Columns: the measure, its mean and three percentiles.
  const float cols[] = {0, 0.36f, 0.52f, 0.68f, 0.84f, 1};
  // Writes one table row and moves the shared `y` down by a row, so the order of the calls is the
  // order on screen.
  auto rowTexts = [&](GameObject* parent, const std::string& name, const std::vector<std::string>& cells, bool head) {
    // The limit of five keeps cols[c + 1] inside the array, which holds six edges for five
    // columns.
    for (size_t c = 0; c < cells.size() && c < 5; ++c) {
      Text* t = Label(name + std::to_string(c), parent, font, cols[c] + (c ? 0 : 0.01f), y, cols[c + 1] - 0.01f,
                      y + row, c ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft);
      t->text = cells[c];
      if (head) t->color = Color{0.45f, 0.38f, 0.30f, 1};
    }
    y += row;
  };
  for (const pqlevels::BotOutcome& b : r.bots) {
    const std::string key = PlayerKey(b.player);
    Box(key + "Rule", ui_->results, kRule, 0, y + row * 0.96f, 1, y + row);
    Text* name = Label(key + "Name", ui_->results, font, 0.01f, y, 0.48f, y + row);
    name->text = Lang(BotNameId(b.player));
    name->bold = true;
    Text* rate = Label(key + "WinRate", ui_->results, font, 0.48f, y, 0.99f, y + row, TextAnchor::MiddleRight);
    rate->text =
        Lang(1475) + " " + Percent(b.winRate()) + " (" + std::to_string(b.wins) + "/" + std::to_string(b.plays) + ")";
    rate->bold = true;
    y += row;
    rowTexts(ui_->results, key + "Head", {"", Lang(1480), "p10", "p50", "p90"}, true);
    // What is left is measured on the wins only: a dash where there were none.
    const char* leftFormat = timed ? "%.1f" : "%.0f";
    auto left = [&](const char* format, double v) { return b.wins ? Format(format, v) : std::string("–"); };
    rowTexts(ui_->results, key + "Left",
             {Lang(timed ? 1477 : 1476), left("%.1f", b.meanLeft), left(leftFormat, b.left.p10),
              left(leftFormat, b.left.p50), left(leftFormat, b.left.p90)},
             false);
    rowTexts(ui_->results, key + "Stars",
             {Lang(1478), Format("%.2f", b.meanStars), Format("%.0f", b.stars.p10), Format("%.0f", b.stars.p50),
              Format("%.0f", b.stars.p90)},
             false);
    rowTexts(ui_->results, key + "Score",
             {Lang(1479), Format("%.0f", b.meanScore), Format("%.0f", b.score.p10), Format("%.0f", b.score.p50),
              Format("%.0f", b.score.p90)},
             false);
    y += row * 0.5f;
  }
  auto stars = [](int32_t a, int32_t b, int32_t c) {
    return std::to_string(a) + " · " + std::to_string(b) + " · " + std::to_string(c);
  };
  Box("SuggestRule", ui_->results, kRule, 0, y + row * 0.96f, 1, y + row);
  Text* suggested = Label("Suggested", ui_->results, font, 0.01f, y, 0.99f, y + row);
  suggested->text = r.suggested
                        ? Lang(1481) + ": " + stars(r.suggested->score1, r.suggested->score2, r.suggested->score3)
                        : Lang(1482);
  suggested->bold = true;
  y += row;
  Text* now = Label("Current", ui_->results, font, 0.01f, y, 0.99f, y + row);
  // These thresholds come from the copy Start made, so they are those of the level as it was
  // tried, not of later edits.
  now->text = Lang(1494) + ": " + stars(level_.score1, level_.score2, level_.score3);
}

void TrialPanel::DrawChart() {
  // Read once, so the whole call follows one branch. The curve's plain fields are touched only
  // where this is true.
  const bool ready = curve_ && curve_->ready;
  const int32_t done = curve_ ? curve_->done.load() : 0, total = curve_ ? curve_->total.load() : 0;
  const int32_t percent = total ? done * 100 / total : 0;
  // Comparing whole percentages limits redraws while measuring: at 1000 plays in total, one redraw
  // covers ten plays. After Invalidate the stored -1 lets the first call through.
  if (!ready && percent == shownCurvePercent_) return;
  shownCurvePercent_ = ready ? -1 : percent;
  if (ui_->chart) engine::Destroy(ui_->chart);
  GameObject* chart = ui_->chart = Area("Chart", ui_->root, 0.04f, 0.53f, 0.96f, 0.995f);
  const int font = ui_->font;
  Text* title = Label("ChartTitle", chart, font, 0.01f, 0, 0.99f, 0.065f);
  title->text = Lang(1483);
  title->bold = true;
  if (!ready) {
    // Measuring: a small bar of its own, drawn again as the count moves.
    Box("CurveBack", chart, kBarBack, 0, 0.09f, 1, 0.15f);
    Box("CurveFill", chart, kBarFill, 0, 0.09f, total ? static_cast<float>(done) / total : 0.0f, 0.15f);
    Text* t = Label("CurveText", chart, font, 0.02f, 0.09f, 0.98f, 0.15f, TextAnchor::MiddleCenter, pq::uikit::kInk);
    t->text = Lang(1484) + (total ? " " + std::to_string(percent) + " %" : " …");
    return;  // curveDrawn_ stays false
  }
  curveDrawn_ = true;
  const std::vector<double>& rates = curve_->rates;
  const std::vector<double>& targets = curve_->targets;
  // Nothing could be measured, so a message replaces the plot. The flag above is already set, and
  // this is not repeated each frame.
  if (rates.empty()) {
    Text* t = Label("CurveText", chart, font, 0.01f, 0.09f, 0.99f, 0.15f);
    t->text = Lang(1497);
    return;
  }
  const pqlevels::CurveRules rules;
  // Widened when the tried level lies beyond the shipped ones, so that its mark falls inside the
  // plot: 100 rates and level 120 give 121 columns.
  const int count = std::max<int>(static_cast<int>(rates.size()), levelIndex_ + 1);
  // The plot: x by level, y by win rate; the axis labels take its left part.
  const float px0 = 0.11f, px1 = 1.0f, py0 = 0.10f, py1 = 0.60f;
  GameObject* plot = Area("Plot", chart, px0, py0, px1, py1);
  Box("PlotBack", plot, kPlot, 0, 0, 1, 1);
  // Gives the left edge of a level's column, so level n spans X(n) to X(n + 1). With 100 levels,
  // level 50 starts at 0.5.
  auto X = [&](double level) { return static_cast<float>(level / count); };
  // Area counts y downwards, so a high rate gets a small y: 0.75 lands at 0.25. The clamp holds
  // rates within the plot.
  auto Y = [&](double rate) { return static_cast<float>(1.0 - std::clamp(rate, 0.0, 1.0)); };
  const int window = levelIndex_ / rules.window;
  // The window's end is cut to the last level shown, which keeps the band inside the plot.
  const int first = window * rules.window, last = std::min(count - 1, first + rules.window - 1);
  Box("ThisWindow", plot, kBand, X(first), 0, X(last + 1), 1);
  for (int pct = 0; pct <= 100; pct += 25) {
    // The 0 % line is drawn wholly above its position, because half of a centred line would fall
    // below the plot's edge.
    Box("Grid" + std::to_string(pct), plot, pct == 0 ? kMean : kGrid, 0, Y(pct / 100.0) - (pct == 0 ? 0.006f : 0.002f),
        1, Y(pct / 100.0) + (pct == 0 ? 0.0f : 0.002f));
    if (pct % 50 != 0) continue;
    // Labels belong to the chart, not the plot, so the plot fraction is converted: 50 % gives 0.10
    // + 0.5 × 0.5 = 0.35.
    const float y = py0 + (py1 - py0) * Y(pct / 100.0);
    Text* t = Label("Axis" + std::to_string(pct), chart, static_cast<int>(font * 0.8f), 0, y - 0.03f, px0 - 0.01f,
                    y + 0.03f, TextAnchor::MiddleRight);
    t->text = std::to_string(pct) + " %";
  }
  for (int n = 0; n < static_cast<int>(rates.size()); ++n)
    if (!std::isnan(rates[n]) && rates[n] > 0)
      Box("Level" + std::to_string(n), plot, kShipped, X(n), Y(rates[n]), X(n + 1), 1);
  const std::vector<double> means = pqlevels::DifficultyCurve::WindowMeans(rates, rules.window);
  for (size_t w = 0; w < means.size(); ++w) {
    if (std::isnan(means[w])) continue;
    // The last window may be short, and its mean line then ends with the last rate.
    const double end = std::min<double>(rates.size(), (w + 1) * rules.window);
    Box("Mean" + std::to_string(w), plot, kMean, X(w * rules.window), Y(means[w]) - 0.006f, X(end),
        Y(means[w]) + 0.006f);
  }
  for (int n = 0; n < static_cast<int>(targets.size()); ++n)
    if (!std::isnan(targets[n]))
      Box("Target" + std::to_string(n), plot, kTarget, X(n), Y(targets[n]) - 0.011f, X(n + 1), Y(targets[n]) + 0.011f);
  // The curve holds greedy win rates, so only the greedy bot's result can be compared with it.
  const pqlevels::BotOutcome* greedy = report_ ? report_->Find(Player::Greedy) : nullptr;
  if (greedy && greedy->plays > 0) {
    const double rate = greedy->winRate();
    // Half a level is added to centre the line and the mark on the level's column.
    Box("ThisLine", plot, kThis, X(levelIndex_ + 0.5) - 0.003f, 0, X(levelIndex_ + 0.5) + 0.003f, 1);
    Box("ThisMark", plot, kThis, X(levelIndex_ + 0.5) - 0.012f, Y(rate) - 0.025f, X(levelIndex_ + 0.5) + 0.012f,
        Y(rate) + 0.025f);
  }
  // The level axis: the first and last level and this level's window.
  const float labelY0 = py1 + 0.005f, labelY1 = py1 + 0.055f;
  const int small = static_cast<int>(font * 0.8f);
  Label("AxisFirst", chart, small, px0, labelY0, px0 + 0.15f, labelY1)->text = "0";
  Label("AxisLast", chart, small, px1 - 0.15f, labelY0, px1, labelY1, TextAnchor::MiddleRight)->text =
      std::to_string(count - 1);
  // Legend: two rows of two.
  struct Key {
    Color color;
    int32_t text;
  };
  const Key keys[] = {{kShipped, 1485}, {kTarget, 1486}, {kMean, 1487}, {kThis, 1488}};
  for (int k = 0; k < 4; ++k) {
    // Odd keys go to the right column and k / 2 is the row, so key 3 sits at the lower right.
    const float x = k % 2 ? 0.5f : 0.0f, y = labelY1 + 0.005f + (k / 2) * 0.06f;
    Box("KeySwatch" + std::to_string(k), chart, keys[k].color, x + 0.01f, y + 0.02f, x + 0.06f, y + 0.04f);
    Label("Key" + std::to_string(k), chart, small, x + 0.08f, y, x + 0.5f, y + 0.06f)->text = Lang(keys[k].text);
  }
  // This level against its window and the plan.
  const json w = WindowState(report_ ? &*report_ : nullptr);
  // The legend ends at 0.78 of the chart's height. Three text rows of 0.065 start at 0.785 and end
  // at 0.98, which leaves no room for a fourth.
  const float vy = labelY1 + 0.13f, rowH = 0.065f;
  std::string where = Lang(1493) + " " + std::to_string(first) + "–" + std::to_string(last);
  if (w.contains("mean") && w["mean"].is_number()) where += " · " + Lang(1487) + " " + Percent(w["mean"].get<double>());
  Label("Window", chart, font, 0.01f, vy, 0.99f, vy + rowH)->text = where;
  // Without greedy plays the window line is all there is to say. WindowState adds "problems"
  // whenever it adds "winRate", so the code below may rely on it.
  if (!w.contains("winRate")) return;
  std::string mark = Lang(1488) + " " + Percent(w["winRate"].get<double>());
  if (w.contains("target")) mark += " · " + Lang(1486) + " " + Percent(w["target"].get<double>());
  Label("ThisLevel", chart, font, 0.01f, vy + rowH, 0.99f, vy + 2 * rowH)->text = mark;
  // Present only for a level with a target in the plan.
  if (w.contains("plan")) {
    const std::string plan = w["plan"].get<std::string>();
    Label("Plan", chart, font, 0.01f, vy + 2 * rowH, 0.5f, vy + 3 * rowH, TextAnchor::MiddleLeft,
          plan == "on" ? kGood : kThis)
        ->text = Lang(plan == "harder"   ? 1490
                      : plan == "easier" ? 1491
                                         : 1489);
  }
  const size_t problems = w["problems"].size();
  Label("Check", chart, font, 0.5f, vy + 2 * rowH, 0.99f, vy + 3 * rowH, TextAnchor::MiddleRight,
        problems ? kThis : kGood)
      ->text = problems ? Lang(1496) + " (" + std::to_string(problems) + ")" : Lang(1495);
}

// Builds its answer in steps and leaves out keys it has no data for, so callers test with
// contains(). It is an empty object until the curve is ready, which also keeps this function from
// reading fields the thread may still be writing.
json TrialPanel::WindowState(const pqlevels::TrialReport* report) const {
  json out = json::object();
  if (!curve_ || !curve_->ready) return out;
  const pqlevels::CurveRules rules;
  const std::vector<double>& rates = curve_->rates;
  const int window = levelIndex_ / rules.window;
  const int first = window * rules.window, last = first + rules.window - 1;
  out["index"] = window;
  out["first"] = first;
  out["last"] = last;
  double sum = 0;
  int measured = 0;
  // Averages the measured levels only: unmeasured ones neither add to the sum nor count in the
  // divisor, and the loop stops at the end of the rates.
  for (int n = first; n <= last && n < static_cast<int>(rates.size()); ++n)
    if (!std::isnan(rates[n])) sum += rates[n], ++measured;
  // Null tells a window with nothing measured from one whose mean is 0.
  out["mean"] = measured ? json(sum / measured) : json(nullptr);
  if (levelIndex_ < static_cast<int>(rates.size()) && !std::isnan(rates[levelIndex_]))
    out["shippedWinRate"] = rates[levelIndex_];
  if (levelIndex_ >= 0 && levelIndex_ < static_cast<int>(curve_->targets.size()) &&
      !std::isnan(curve_->targets[levelIndex_]))
    out["target"] = curve_->targets[levelIndex_];
  const pqlevels::BotOutcome* greedy = report ? report->Find(Player::Greedy) : nullptr;
  if (!greedy || greedy->plays == 0) return out;
  const double rate = greedy->winRate();
  out["winRate"] = rate;
  if (out.contains("target")) {
    const double target = out["target"].get<double>();
    // With a target of 0.60, a rate of 0.52 is "on", 0.45 is "harder" and 0.75 is "easier".
    out["plan"] = std::abs(rate - target) <= kPlanTolerance ? "on" : rate < target ? "harder" : "easier";
  }
  // The curve's rules over this window with this level in place of the shipped one.
  std::vector<double> with = rates;
  if (levelIndex_ >= static_cast<int>(with.size())) with.resize(levelIndex_ + 1, kNaN);
  with[levelIndex_] = rate;
  // The window is passed as both first and last, which limits the check to this level's own
  // window.
  out["problems"] = pqlevels::DifficultyCurve::Check(with, rules, window, window);
  return out;
}

// Works without any UI, since it reads the jobs directly and not what was last drawn.
json TrialPanel::State() const {
  json out;
  out["running"] = Running();
  out["levelIndex"] = levelIndex_;
  out["seed"] = seed_;
  out["plays"] = plays_;
  if (!trial_) {
    out["progress"] = {{"done", 0}, {"total", 0}};
    out["results"] = nullptr;
    return out;
  }
  // Takes a fresh report instead of `report_`, which Refresh updates only when the stage changes.
  const pqlevels::TrialReport r = trial_->Report();
  out["progress"] = {{"done", r.done}, {"total", r.total}};
  out["cancelled"] = r.cancelled;
  // Partial results are withheld here, though the table shows them while the trial runs.
  if (!r.finished) {
    out["results"] = nullptr;
  } else {
    json bots = json::array();
    for (const pqlevels::BotOutcome& b : r.bots)
      bots.push_back({{"player", PlayerKey(b.player)},
                      {"plays", b.plays},
                      {"wins", b.wins},
                      {"winRate", b.winRate()},
                      {"meanLeft", b.meanLeft},
                      {"left", SpreadJson(b.left)},
                      {"meanStars", b.meanStars},
                      {"stars", SpreadJson(b.stars)},
                      {"meanScore", b.meanScore},
                      {"score", SpreadJson(b.score)}});
    json results = {{"limitType", std::string(pq::EnumName(r.limitType))}, {"limit", r.limit}, {"bots", bots}};
    results["suggested"] =
        r.suggested
            ? json{{"score1", r.suggested->score1}, {"score2", r.suggested->score2}, {"score3", r.suggested->score3}}
            : json(nullptr);
    results["current"] = {{"score1", level_.score1}, {"score2", level_.score2}, {"score3", level_.score3}};
    out["results"] = results;
  }
  json curve = {{"ready", curve_ && curve_->ready}};
  if (curve_) {
    curve["done"] = curve_->done.load();
    curve["total"] = curve_->total.load();
    // The counters above are atomic and may be read at any time; the fields below only once
    // `ready` is set.
    if (curve_->ready) {
      curve["source"] = curve_->source;
      curve["complete"] = curve_->complete;
      curve["levels"] = curve_->rates.size();
      if (!curve_->error.empty()) curve["error"] = curve_->error;
      // Only a finished trial is compared with the window, unlike in the chart, which marks the
      // partial win rate as well.
      curve["window"] = WindowState(r.finished ? &r : nullptr);
    }
  }
  out["curve"] = curve;
  return out;
}

}  // namespace pqeditor
