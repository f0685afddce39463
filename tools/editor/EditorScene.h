// EditorScene: the level editor's scene component. It holds the edited level (LevelDocument),
// shows its board with the game's own board view and art, paints the cell under a tap with
// the chosen tool, and switches between editing, playing the level (EditorPlay, on the same
// board view) and trying it with the bots (Trial: a TrialPanel over the panel's area). Its panel (EditorPanel) calls
// the operations below; the automation driver's editor commands (EditorCommands) call the same ones.
//
// Lifetime: one per editor scene; `ins` is the live one. The board view, the play and the
// panel's handles die with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Random.h"
#include "match3/Board.h"
#include "match3/BoardInput.h"
#include "match3/BoardView.h"
#include "match3/GameConfiguration.h"
#include "match3/GameState.h"
#include "match3/Level.h"
#include "tools/editor/EditorPlay.h"
#include "tools/editor/LevelDocument.h"
#include "tools/editor/PaintTool.h"

namespace pqeditor {

class EditorPanel;
class TrialPanel;

// What the editor opens: set before the scene loads (RegisterEditorScene).
struct EditorSettings {
  std::string assetsDir;  // holds Levels/ and game_configuration.json; saving writes there
  int32_t level = 0;      // the level opened (or made, with newLevel)
  bool newLevel = false;  // start from a blank board of newWidth × newHeight
  int32_t newWidth = 7, newHeight = 7;
  std::string planPath;  // the plan whose defaults a new level takes (and Try's targets)
  uint64_t seed = 1;     // the plays' seed, and the bot trial's
  std::string curveCsv;  // Try reads the shipped levels' curve from this simulation.csv ("": measures it)
};

// Plays per bot of a Try unless asked otherwise.
inline constexpr int32_t kTrialPlays = 200;

class EditorScene : public engine::Component {
 public:
  static inline engine::Handle<EditorScene> ins;
  enum class Mode { Edit, Play, Trial };

  EditorSettings settings;
  engine::Handle<EditorPanel> panel;
  engine::Handle<engine::GameObject> marks;  // the canvas group of the random cells' marks

  // Reads the level and lays out its board, once (the scene's Start, or the first automation
  // command when it comes before the first frame).
  void EnsureOpen();

  // ---- the document ----
  LevelDocument* document() { return document_ ? &*document_ : nullptr; }
  const std::string& openError() const { return openError_; }
  // The outcome of the last action the panel shows (a refused change, "saved ..."); "" for none.
  const std::string& notice() const { return notice_; }

  // ---- editing (each returns "" or why it was refused, and shows the result) ----
  std::string Paint(int32_t x, int32_t y, std::optional<PaintTool> tool = std::nullopt);
  std::string Set(const std::string& member, const pq::Json& value);
  std::string SetMany(const pq::Json& members);
  std::string Resize(int32_t width, int32_t height);
  bool Undo();
  bool Redo();
  std::string Save();
  PaintTool tool = PaintTool::Block1;
  Mirror mirror = Mirror::Off;
  void SelectTool(PaintTool t);
  void SelectMirror(Mirror m);

  // ---- playing ----
  Mode mode() const { return mode_; }
  std::string StartPlay();
  std::string RestartPlay();
  bool StepBack();
  // A tap on cell (x, y) of the play; "" or why it did nothing.
  std::string PlayTap(int32_t x, int32_t y);
  void BackToEditing();
  const EditorPlay* play() const { return play_.get(); }

  // ---- trying with the bots ----
  // Shows the Trial mode and has the bots play the level (`plays` per bot, on `seed`, the
  // editor's by default). The results of the last Try stay when the level, seed and plays are
  // the same and it was not stopped; otherwise it starts again. "" or why it was refused.
  std::string StartTrial(int32_t plays = kTrialPlays, std::optional<uint64_t> seed = std::nullopt);
  // Stops the bots; what they played stays shown.
  void CancelTrial();
  // The trial panel (made by the first Try), or null.
  TrialPanel* trial() const;

  // The game configuration read beside the levels (scores, booster sizes).
  const pq::GameConfiguration& config() const { return config_; }
  // The board view (the scene's template sets up its pools).
  pq::BoardView& view() { return view_; }
  // Where cell (x, y) shows on the canvas, or nothing.
  std::optional<engine::Vec2> CellCanvasPoint(int32_t x, int32_t y) const;
  // The editor for the automation driver's "state".
  pq::Json State() const;

 protected:
  void Awake() override;
  void Start() override;
  void Update(const engine::Time& t) override;
  void OnDestroy() override;

 private:
  void Open();
  std::string NoDocument() const;
  // Lays the view out anew from `shown_` (a fresh board drawn from a fixed seed).
  void ShowDocument();
  void ShowBoard(const pq::Board& board);
  void FitBoardArea();
  void Changed(const std::string& result);
  int32_t CellAt(engine::Vec2 canvasPoint) const;

  std::optional<LevelDocument> document_;
  std::string openError_;
  std::string notice_;
  pq::GameConfiguration config_;
  pq::Level shown_;  // what the view shows: the document's level, or the play's
  pq::GameState viewState_;
  engine::Random viewRandom_{1};
  std::unique_ptr<pq::Board> viewBoard_;
  pq::BoardView view_{shown_};
  pq::BoardInput input_;
  Mode mode_ = Mode::Edit;
  std::unique_ptr<EditorPlay> play_;
  double playClock_ = 0;
  int32_t lastPainted_ = -1;  // the cell a held pointer painted last
  bool opened_ = false;
  // What the last Try played: the level's text, the seed and the plays per bot.
  std::string trialText_;
  uint64_t trialSeed_ = 0;
  int32_t trialPlays_ = 0;
  bool trialRunning_ = false;  // as last shown by the panel
};

}  // namespace pqeditor
