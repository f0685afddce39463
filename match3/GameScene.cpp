/*
 * Carries a level from loading to play. Start reads the configuration and the level file,
 * ResetLevelData builds the board and its view, and StartGame opens the gate that Update checks
 * every frame. The board pointer doubles as the sign of a usable level: it stays null when loading
 * or building fails, with the reason in loadError, so code that can run without a level tests it
 * first.
 */
#include "match3/GameScene.h"

#include "core/UserManager.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "match3/FileUtils.h"
#include "match3/GoalUi.h"
#include "match3/Match3Services.h"
#include "match3/ProgressBar.h"
#include "scenes/PlaySound.h"
#include "scenes/SoundManager.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

constexpr int32_t kLevelLabel = 1149;  // "LV."

// Without a user manager the level counts as 0, so the label and the level file name still get a
// number.
int32_t PassLevel() {
  auto user = Match3Services::Current().userManager();
  return user ? user->passLevel : 0;
}

}  // namespace

// ---- lifecycle --------------------------------------------------------------------------------

void GameScene::Awake() {
  SceneBase::Awake();
  ins = engine::MakeHandle(this);
  if (auto* t = scoreText.get()) uikit::Localize(t, 1141);
  if (auto* t = levelText.get())
    uikit::Localize(t, [level = PassLevel()] {
      // The level number was captured when the scene awoke, so a later change of passLevel does
      // not show here. The prefix is looked up anew on each call.
      return LangManager::GetInstance().UpdateLang(kLevelLabel) + std::to_string(level);
    });
  PlaySound* sound = GetComponent<PlaySound>();
  if (!sound) sound = gameObject()->AddComponent<PlaySound>();
  view.sound = engine::MakeHandle(sound);
}

void GameScene::Start() {
  // Set before ResetLevelData runs below, because that has the view fit its camera.
  view.camera = engine::MakeHandle(engine::Camera::main());

  JsonSerializer serializer;
  // The configuration comes first because the board is built from it. If it fails, the level file
  // is not tried, and loadError keeps the serializer's message.
  auto config = FileUtils::LoadJsonFile<GameConfiguration>(serializer, "game_configuration");
  if (config) {
    gameConfig = std::move(*config);
    // The player's level counter keeps growing; the level files are reused in a cycle.
    int32_t n = FileUtils::LevelFileOf(PassLevel());
    auto loaded = FileUtils::LoadJsonFile<Level>(serializer, "Levels/" + std::to_string(n));
    if (loaded) {
      level = std::move(*loaded);
      ResetLevelData();
    } else {
      loadError = serializer.lastError();
    }
  } else {
    loadError = serializer.lastError();
  }

  if (board) {
    auto self = engine::MakeHandle(this);
    // The callback holds a handle instead of a bare pointer, so an answer that arrives after the
    // scene is gone finds nothing and does nothing.
    Match3Services::Current().GetPropsNum(
        [self] {
          if (GameScene* s = self.get()) s->boosterBar.ShowAmounts();
        },
        {});
    view.CreateBackgroundTiles();
  }

  if (SoundManager* sounds = SoundManager::instance.get()) sounds->AddSounds(gameSounds);

  // The listeners stay registered after the scene is gone; each checks the bar first.
  auto bar = upBar;
  EventCenter& events = EventCenter::GetInstance();
  events.AddEventListener("ShowGameSceneUpBar", EventAction::Named(this, "GameScene.ShowUpBar", [bar] {
                            if (engine::GameObject* b = bar.get()) {
                              b->SetActive(true);
                              b->SetAsLastSibling();
                            }
                          }));
  events.AddEventListener("HideGameSceneUpBar", EventAction::Named(this, "GameScene.HideUpBar", [bar] {
                            if (engine::GameObject* b = bar.get()) b->SetActive(false);
                          }));
}

void GameScene::OnDestroy() {
  // Takes out what Start added, so gameSounds must not change in between.
  if (SoundManager* sounds = SoundManager::instance.get()) sounds->RemoveSounds(gameSounds);
}

// ---- set-up -----------------------------------------------------------------------------------

void GameScene::ResetLevelData() {
  // A restart comes through here too, so the old attempt is halted before its data is replaced.
  // With gameStarted false, Update ignores input and idle time until StartGame.
  director.StopCountdown();
  gameStarted = false;
  flow.Reset();
  boosterBar.boosterMode = false;
  view.ClearHint();
  accTime = 0;

  // Must precede the score label, which would otherwise show the last attempt's score.
  gameState.Reset();
  if (GameUi* ui = gameUi.get()) {
    ui->SetLimitText("");
    ui->SetScoreText(gameState.score);
    if (ProgressBar* bar = ui->progressBar.get()) bar->Fill(level.score1, level.score2, level.score3);
  }

  // The old tile objects go before the assignment below destroys the board they were built from.
  view.Clear();
  board = std::make_unique<Board>(level, gameConfig, gameState, engine::Engine::current().random());
  std::string why = board->Build();
  // An empty string from Build means success. The pool check comes second, so a layout error is
  // the one reported when both apply.
  if (why.empty() && !view.gamePools) why = "the scene has no tile pools";
  if (!why.empty()) {
    loadError = "level " + std::to_string(level.id) + ": " + why;
    engine::Log::Error(loadError);
    // Dropping the board after a failure, such as "level 12: the scene has no tile pools", is what
    // makes the null tests elsewhere hold. Returning here also leaves play unstarted.
    board.reset();
    return;
  }
  loadError.clear();
  view.Build(*board);
  view.FitCamera(gameConfig);

  // Play begins when the goals popup closes itself; a scene without that popup starts at once.
  // The panel is filled first: the popup opens over the level's goals and limit.
  director.ShowPanel();
  if (!popups.ShowGoals()) StartGame();
}

void GameScene::StartGame() {
  director.StartPlay();
  gameStarted = true;
}

// ---- input ------------------------------------------------------------------------------------

void GameScene::Update(const engine::Time& t) {
  // This return comes before the idle clock, so time with a popup open or during the booster award
  // does not count: 3 idle seconds before a popup are still 3 after it.
  if (!gameStarted || flow.gameFinished || flow.currentlyAwardingBoosters || !board || PopupOpen()) return;
  // In booster mode a tap places a booster instead of clearing tiles, and the idle clock stands
  // still.
  if (boosterBar.boosterMode) {
    if (auto tap = input.Poll(view)) boosterBar.Place(*tap);
    return;
  }
  accTime += static_cast<float>(t.deltaTime);
  // The surplus is dropped, not carried over: 4.99 plus a frame of 0.02 gives 5.01, which triggers
  // a hint and restarts at 0.
  if (accTime >= timeBetweenMatchSuggestions) {
    accTime = 0;
    HighlightRandomMatch();
  }
  if (auto tap = input.Poll(view)) TapNormal(*tap);
}

void GameScene::TapNormal(const BoardTap& tap) {
  // Done before the tap is judged, so even a tap beside the board restarts the wait and resets the
  // hint.
  accTime = 0;
  view.ResetHint();
  if (!tap.tile || tap.cell < 0 || tap.iced) return;  // beside the board, or a cell under ice
  if (BoardView::IsBoosterBlock(tap.entity))
    director.DestroyBooster(tap.cell);
  else
    director.DestroyBlock(tap.cell);
}

void GameScene::HighlightRandomMatch() {
  // A hint that is still standing is kept; the next attempt comes one full interval later.
  if (view.suggestedMatch || !board) return;
  bool dead = false;
  std::vector<int32_t> cells = board->FindRandomMatch(dead);
  view.ShowHint(cells);  // a dead board has none: the last hint is forgotten
  if (dead) {
    popups.ShowRegeneration();
    StartRoutine(RegenerateLevel());
  }
}

engine::Routine GameScene::RegenerateLevel() {
  co_await engine::WaitForSeconds{2};
  // The level may have been reset during the wait, and a failed reset leaves no board.
  if (!board) co_return;
  BoardEvents events;
  board->Regenerate(events);
  // The board has already changed; applying the recorded events brings the tile objects in line
  // with it.
  view.Apply(events);
}

// ---- helpers ----------------------------------------------------------------------------------

engine::GameObject* GameScene::GoalRow() const {
  GameUi* ui = gameUi.get();
  GoalUi* goals = ui ? ui->goalUi.get() : nullptr;
  return goals ? goals->group.get() : nullptr;
}

std::optional<engine::Vec2> GameScene::CellCanvasPoint(int32_t x, int32_t y) {
  GameScene* scene = ins.get();
  // The handle is empty once the scene is gone, so late callers get no point.
  if (!scene) return std::nullopt;
  return scene->view.CellCanvasPoint(x, y);
}

}  // namespace pq
