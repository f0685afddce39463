/*
 * Keeps one level document open and moves between editing it, playing it and trying it with bots;
 * mode_ decides which calls are accepted and what a frame does. An accepted edit goes through the
 * document to Changed, and ShowDocument then copies the level into shown_, lays out a board from
 * it and draws that. A play runs on shown_ through EditorPlay, so its taps do not reach the
 * document. EnsureOpen has to run before the rest: until a document is open, edits, plays and
 * trials are refused. Methods that change what the panel shows end by refreshing it.
 */
#include "tools/editor/EditorScene.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/LangManager.h"
#include "match3/BoardSnapshot.h"
#include "match3/JsonSerializer.h"
#include "tools/editor/EditorPanel.h"
#include "tools/editor/NewLevelDefaults.h"
#include "tools/editor/TrialPanel.h"
#include "ui/UiKit.h"

namespace pqeditor {

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vec2;

// The board's part of the canvas: above the panel, below the title.
constexpr float kAreaLeft = 40, kAreaRight = 1040, kAreaBottom = 1020, kAreaTop = 1790;
constexpr int32_t kSaved = 1433, kNotSavedInvalid = 1436;

// Binary mode keeps the line endings as they are in the file. An empty file gives an empty string;
// only a file that cannot be opened gives nullopt.
std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

void EditorScene::Awake() { ins = engine::MakeHandle(this); }

void EditorScene::OnDestroy() {
  // Cleared only if it still points here, so that a scene which has taken the handle over in its
  // Awake keeps it.
  if (ins.get() == this) ins = {};
}

void EditorScene::Start() { EnsureOpen(); }

void EditorScene::EnsureOpen() {
  if (opened_) return;
  // Set before opening, so a failed open is not tried again by a later call; its reason stays in
  // openError_.
  opened_ = true;
  view_.camera = engine::MakeHandle(engine::Camera::main());
  Open();
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
}

std::string EditorScene::NoDocument() const { return openError_.empty() ? "no level is open" : openError_; }

void EditorScene::Open() {
  const fs::path dir = settings.assetsDir;
  pq::JsonSerializer serializer;
  // When the configuration is missing or does not parse, config_ keeps the values it already has
  // and opening goes on.
  if (auto text = ReadText(dir / "game_configuration.json")) {
    if (auto c = serializer.Deserialize<pq::GameConfiguration>(*text, "game_configuration")) config_ = std::move(*c);
  }
  if (settings.newLevel) {
    std::string error;
    pq::Level defaults = NewLevelDefaults(settings.planPath, settings.level, error);
    // An error in the defaults is only logged. It does not go to openError_, so the blank level is
    // still made and shown.
    if (!error.empty()) engine::Log::Error(error);
    document_ = LevelDocument::Blank(settings.level, settings.newWidth, settings.newHeight, defaults);
  } else {
    const std::string name = "Levels/" + std::to_string(settings.level);
    auto text = ReadText(dir / (name + ".json"));
    if (!text) {
      openError_ = "cannot read " + (dir / (name + ".json")).string();
    } else {
      document_ = LevelDocument::FromText(*text, settings.level, openError_);
    }
  }
  if (!openError_.empty()) {
    engine::Log::Error(openError_);
    notice_ = openError_;
    return;
  }
  ShowDocument();
}

// ---- the view ---------------------------------------------------------------------------------

void EditorScene::ShowDocument() {
  if (!document_) return;
  // The board below is made from this copy and not from the document's own level. A running
  // EditorPlay refers to shown_ too, so the play has to be dropped before this assignment.
  shown_ = document_->level();
  viewState_.Reset();
  // The same seed for every redraw: an unchanged document shows the same colours for its random
  // cells each time.
  viewRandom_.Seed(settings.seed);
  viewBoard_ = std::make_unique<pq::Board>(shown_, config_, viewState_, viewRandom_);
  // Build answers with a reason when the level cannot be laid out. The board is dropped then, and
  // the branch below empties the view so that the previous level does not stay on screen.
  if (!viewBoard_->Build().empty()) viewBoard_.reset();
  if (viewBoard_)
    ShowBoard(*viewBoard_);
  else {
    view_.Clear();
    if (GameObject* old = GameObject::Find("BackgroundTiles")) engine::Destroy(old);
    if (GameObject* m = marks.get())
      for (GameObject* c : m->GetChildren()) engine::Destroy(c);
  }
}

void EditorScene::ShowBoard(const pq::Board& board) {
  view_.Clear();
  view_.ClearHint();
  if (GameObject* old = GameObject::Find("BackgroundTiles")) engine::Destroy(old);
  view_.Build(board);
  view_.CreateBackgroundTiles();
  FitBoardArea();
  // A mark on every random cell: the colour shown is one draw, the file keeps the cell random.
  GameObject* m = marks.get();
  if (!m) return;
  for (GameObject* c : m->GetChildren()) engine::Destroy(c);
  // The old marks are removed before this test, so entering a play or a trial takes the editing
  // marks away. Callers therefore set mode_ before they draw.
  if (mode_ != Mode::Edit) return;
  for (int32_t i = 0; i < static_cast<int32_t>(shown_.tiles.size()); ++i) {
    auto* cell = dynamic_cast<const pq::BlockTile*>(shown_.tiles[i].get());
    if (!cell || cell->type != pq::BlockType::RandomBlock) continue;
    // Tiles are stored row by row: in a board 9 wide, index 20 is x 2, y 2.
    auto p = CellCanvasPoint(i % shown_.width, i / shown_.width);
    if (!p) continue;
    auto* text =
        pq::uikit::AddText("RandomMark", m, "?", 40, {0, 0}, {p->x + 24, p->y - 24}, {44, 44}, pq::uikit::kLabel);
    text->bold = true;
    text->raycastTarget = false;
  }
}

void EditorScene::FitBoardArea() {
  engine::Camera* cam = view_.camera.get();
  if (!cam || shown_.width < 1 || shown_.height < 1) return;
  // A cell's pitch includes the spacing after it, in world units.
  const float cellW = view_.blockWidth + view_.horizontalSpacing, cellH = view_.blockHeight + view_.verticalSpacing;
  if (cellW <= 0 || cellH <= 0) return;
  // Canvas units per world unit: the board fits the area, at most 120 units a cell.
  float scale = std::min({(kAreaRight - kAreaLeft) / (cellW * static_cast<float>(shown_.width)),
                          (kAreaTop - kAreaBottom) / (cellH * static_cast<float>(shown_.height)), 120.0f / cellW});
  // The orthographic size is half the height the camera sees. The full canvas height covers
  // kHeight / scale world units, hence the 2.
  cam->orthographicSize = engine::ui::Canvas::kHeight / (2 * scale);
  const float centreY = (kAreaTop + kAreaBottom) / 2;
  const float anchorY = view_.LevelAnchor().y;
  // Moves the camera instead of the board. The area's middle is at canvas height 1405; when that
  // is above the canvas's middle the offset is negative, the camera sits below the board's anchor
  // and the board appears higher.
  cam->gameObject()->transform.SetPosition({0, anchorY + (engine::ui::Canvas::kHeight / 2 - centreY) / scale, -10});
}

std::optional<Vec2> EditorScene::CellCanvasPoint(int32_t x, int32_t y) const { return view_.CellCanvasPoint(x, y); }

int32_t EditorScene::CellAt(Vec2 point) const {
  engine::Camera* cam = view_.camera.get();
  if (!cam) return -1;
  engine::Vec3 w = cam->ScreenToWorldPoint(point);
  // Half the pitch, spacing included, so neighbouring cells touch and a press in the gap between
  // two tiles still finds one. On a shared edge the lower index wins; outside the board the answer
  // is -1.
  const float halfW = (view_.blockWidth + view_.horizontalSpacing) / 2;
  const float halfH = (view_.blockHeight + view_.verticalSpacing) / 2;
  for (size_t i = 0; i < view_.tilePositions.size(); ++i) {
    Vec2 p = view_.tilePositions[i];
    if (std::fabs(w.x - p.x) <= halfW && std::fabs(w.y - p.y) <= halfH) return static_cast<int32_t>(i);
  }
  return -1;
}

// ---- editing ----------------------------------------------------------------------------------

void EditorScene::Changed(const std::string& result) {
  notice_ = result;
  // A non-empty result means the edit was refused: the drawn board stays, and only the notice and
  // the panel change.
  if (result.empty()) ShowDocument();
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
}

std::string EditorScene::Paint(int32_t x, int32_t y, std::optional<PaintTool> with) {
  if (!document_ || mode_ != Mode::Edit) return "not editing";
  // `with` replaces the selected tool for this call alone; the mirror mode applies either way.
  std::string result = document_->Paint(x, y, with.value_or(tool), mirror);
  Changed(result);
  return result;
}

std::string EditorScene::Set(const std::string& member, const pq::Json& value) {
  if (!document_ || mode_ != Mode::Edit) return "not editing";
  std::string result = document_->Set(member, value);
  Changed(result);
  return result;
}

std::string EditorScene::SetMany(const pq::Json& members) {
  if (!document_ || mode_ != Mode::Edit) return "not editing";
  std::string result = document_->SetMany(members);
  Changed(result);
  return result;
}

std::string EditorScene::Resize(int32_t width, int32_t height) {
  if (!document_ || mode_ != Mode::Edit) return "not editing";
  std::string result = document_->Resize(width, height);
  Changed(result);
  return result;
}

bool EditorScene::Undo() {
  // The mode is tested before the document's Undo is called, so an undo asked for during a play or
  // trial leaves the history alone.
  if (!document_ || mode_ != Mode::Edit || !document_->Undo()) return false;
  Changed("");
  return true;
}

bool EditorScene::Redo() {
  if (!document_ || mode_ != Mode::Edit || !document_->Redo()) return false;
  Changed("");
  return true;
}

std::string EditorScene::Save() {
  if (!document_) return NoDocument();
  // Saving is allowed in every mode, since it writes the document and not the board being played.
  // The log and the caller get the exact reason for a failure; the panel shows the general text.
  std::string result = document_->Save(settings.assetsDir);
  engine::Log::Info(result.empty()
                        ? "saved " + (fs::path(settings.assetsDir) / document_->ResourceName()).string() + ".json"
                        : "not saved: " + result);
  notice_ = result.empty() ? pq::LangManager::GetInstance().UpdateLang(kSaved) + " Levels/" +
                                 std::to_string(document_->id()) + ".json"
                           : pq::LangManager::GetInstance().UpdateLang(kNotSavedInvalid);
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
  return result;
}

void EditorScene::SelectTool(PaintTool t) {
  tool = t;
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
}

void EditorScene::SelectMirror(Mirror m) {
  mirror = m;
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
}

// ---- playing ----------------------------------------------------------------------------------

std::string EditorScene::StartPlay() {
  if (!document_) return NoDocument();
  if (std::string why = document_->Problem(); !why.empty()) {
    notice_ = why;
    if (EditorPanel* p = panel.get()) p->Refresh(*this);
    return why;
  }
  // Set before RestartPlay draws the board, or the random-cell marks would be drawn over the play.
  mode_ = Mode::Play;
  shown_ = document_->level();
  // The play keeps references to shown_ and config_, so both must stay as they are until play_ is
  // reset. The seed comes from the settings, so playing an unchanged level again starts from the
  // same layout.
  play_ = std::make_unique<EditorPlay>(shown_, config_, settings.seed);
  return RestartPlay();
}

std::string EditorScene::RestartPlay() {
  if (!play_) return "not playing";
  std::string why = play_->Restart();
  notice_ = why;
  playClock_ = 0;
  if (why.empty()) ShowBoard(play_->board());
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
  return why;
}

bool EditorScene::StepBack() {
  if (!play_ || !play_->StepBack()) return false;
  // There are no events for going backwards, so the whole board is drawn again from the restored
  // state.
  ShowBoard(play_->board());
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
  return true;
}

std::string EditorScene::PlayTap(int32_t x, int32_t y) {
  if (!play_ || mode_ != Mode::Play) return "not playing";
  // Both coordinates are tested before they become an index: with width 9, x 9 and y 0 would give
  // index 9, which is the first cell of the next row.
  if (x < 0 || y < 0 || x >= shown_.width || y >= shown_.height) return "no such cell";
  pq::BoardEvents events;
  pq::Board::TapResult tap = play_->Tap(x + y * shown_.width, events);
  // An ordinary tap is passed to the view as events. When the board was recoloured or the play
  // ended, it is redrawn in its final state instead.
  if (play_->regenerated() || play_->outcome() != EditorPlay::Outcome::Playing)
    ShowBoard(play_->board());  // the award and the recolouring are shown settled
  else
    view_.Apply(events);
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
  return tap.outcome == pq::Board::TapOutcome::Ignored ? "the tap did nothing" : "";
}

void EditorScene::BackToEditing() {
  // A trial goes on behind the editing; trying the same level again shows it.
  mode_ = Mode::Edit;
  // Dropped before ShowDocument, which overwrites the shown_ that the play refers to.
  play_.reset();
  notice_.clear();
  ShowDocument();
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
}

// ---- trying with the bots ---------------------------------------------------------------------

TrialPanel* EditorScene::trial() const {
  EditorPanel* p = panel.get();
  GameObject* area = p ? p->trialArea.get() : nullptr;
  // Null until StartTrial has added the component, so callers have to test it.
  return area ? area->GetComponent<TrialPanel>() : nullptr;
}

std::string EditorScene::StartTrial(int32_t plays, std::optional<uint64_t> seed) {
  if (!document_) return NoDocument();
  if (std::string why = document_->Problem(); !why.empty()) {
    notice_ = why;
    if (EditorPanel* p = panel.get()) p->Refresh(*this);
    return why;
  }
  EditorPanel* p = panel.get();
  GameObject* area = p ? p->trialArea.get() : nullptr;
  if (!area) return "the editor has no panel to try the level in";
  // The play must go before ShowDocument below assigns shown_ again.
  if (mode_ == Mode::Play) play_.reset();
  mode_ = Mode::Trial;
  notice_.clear();
  area->SetActive(true);
  TrialPanel* panelOfTrial = trial();
  if (!panelOfTrial) {
    // One panel for the scene: the shipped levels' curve is measured once, whatever is tried.
    panelOfTrial = area->AddComponent<TrialPanel>();
    panelOfTrial->assetsDir = settings.assetsDir;
    panelOfTrial->planPath = settings.planPath;
    panelOfTrial->curveCsv = settings.curveCsv;
  }
  const uint64_t useSeed = seed.value_or(settings.seed);
  // A trial is the same only if text, seed and number of plays all match. Coming back to it then
  // shows its results or lets it run on; asking for 200 plays after 100 starts afresh.
  const bool same = trialText_ == document_->text() && trialSeed_ == useSeed && trialPlays_ == plays;
  const bool stopped = panelOfTrial->State().value("cancelled", false);
  // A cancelled trial is started again even when nothing else differs, as its results are
  // incomplete.
  if (!same || stopped || trialText_.empty()) {
    trialText_ = document_->text();
    trialSeed_ = useSeed;
    trialPlays_ = plays;
    panelOfTrial->Start(document_->level(), document_->id(), config_, useSeed, plays);
    engine::Log::Info("trying level " + std::to_string(document_->id()) + ": " + std::to_string(plays) +
                      " plays per bot, seed " + std::to_string(useSeed));
  }
  // Remembered so that Update can notice when the bots finish and refresh the panel once, not
  // every frame.
  trialRunning_ = panelOfTrial->Running();
  ShowDocument();  // the board as edited, without the play's marks
  p->Refresh(*this);
  return "";
}

void EditorScene::CancelTrial() {
  if (TrialPanel* t = trial()) t->Cancel();
  if (EditorPanel* p = panel.get()) p->Refresh(*this);
}

// ---- frames -----------------------------------------------------------------------------------

void EditorScene::Update(const engine::Time& t) {
  engine::Input& in = engine::Engine::current().input();
  if (mode_ == Mode::Edit) {
    // A press paints the cell under it (also when it was released in the same frame); a
    // drag goes on painting each new cell it reaches. A press on the panel paints nothing.
    if (in.GetPointerDown()) lastPainted_ = in.IsPointerOverUI() ? -2 : -1;
    if (!in.GetPointerDown() && (!in.GetPointer() || lastPainted_ == -2)) return;
    if (lastPainted_ == -2) return;
    int32_t cell = CellAt(in.pointerPosition());
    // Holding still on a cell paints it once instead of every frame. Only the last cell is
    // remembered, so dragging from one cell to a second and back paints the first again.
    if (cell < 0 || cell == lastPainted_ || shown_.width < 1) return;
    lastPainted_ = cell;
    Paint(cell % shown_.width, cell / shown_.width);
    return;
  }
  if (mode_ == Mode::Trial) {
    // The panel's Cancel shows only while the bots play.
    const TrialPanel* t = trial();
    if (t && t->Running() != trialRunning_) {
      trialRunning_ = t->Running();
      if (EditorPanel* p = panel.get()) p->Refresh(*this);
    }
    return;
  }
  if (mode_ != Mode::Play || !play_) return;
  // The clock runs before the tap is read: if the time runs out in this frame, a tap in the same
  // frame finds the play ended and does nothing.
  if (shown_.limitType == pq::LimitType::Time && play_->outcome() == EditorPlay::Outcome::Playing) {
    playClock_ += t.deltaTime;
    if (playClock_ >= 1) {
      // Subtracting keeps the fraction: 0.98 plus a frame of 0.05 leaves 0.03 for the next second.
      // At most one second is counted per frame, and the remainder of a very long frame is made up
      // in the following ones.
      playClock_ -= 1;
      play_->TickSecond();
      if (EditorPanel* p = panel.get()) p->Refresh(*this);
    }
  }
  if (auto tap = input_.Poll(view_)) {
    // A press that finds no tile, no cell or an iced cell is dropped here, so it takes no snapshot
    // and costs no penalty.
    if (!tap->tile || tap->cell < 0 || tap->iced) return;
    PlayTap(tap->cell % shown_.width, tap->cell / shown_.width);
  }
}

// ---- automation -------------------------------------------------------------------------------

pq::Json EditorScene::State() const {
  pq::Json s = {{"mode", mode_ == Mode::Edit   ? "edit"
                         : mode_ == Mode::Play ? "play"
                                               : "trial"},
                {"tool", std::string(ToolName(tool))},
                {"mirror", std::string(MirrorName(mirror))},
                {"notice", notice_},
                {"openError", openError_}};
  if (document_) {
    // The level is parsed from the same text that is returned beside it, so the two forms agree.
    s["level"] = pq::Json::parse(document_->text());
    s["text"] = document_->text();
    s["problem"] = document_->Problem();
    s["canUndo"] = document_->CanUndo();
    s["canRedo"] = document_->CanRedo();
    s["steps"] = document_->steps();
    s["saved"] = document_->saved();
  }
  // The editing board is reported only in Edit mode, where it is the one on screen. It is also
  // left out when the level could not be laid out.
  if (viewBoard_ && mode_ == Mode::Edit) s["board"] = pq::BoardRows(*viewBoard_);
  if (const TrialPanel* t = trial()) s["trial"] = pq::Json::parse(t->State().dump());
  // play_ exists only in Play mode, as leaving that mode resets it, so a reader can take a missing
  // "play" entry to mean that nothing is being played.
  if (play_) {
    const char* outcome = play_->outcome() == EditorPlay::Outcome::Won    ? "won"
                          : play_->outcome() == EditorPlay::Outcome::Lost ? "lost"
                                                                          : "playing";
    pq::Json board = pq::BoardRows(play_->board());
    s["play"] = {{"rows", board["rows"]},
                 {"ice", board["ice"]},
                 {"score", play_->state().score},
                 {"currentLimit", play_->flow().currentLimit},
                 {"outcome", outcome},
                 {"stars", play_->stars()},
                 {"taps", play_->taps()},
                 {"regenerated", play_->regenerated()}};
  }
  return s;
}

}  // namespace pqeditor
