#include "match3/LevelDirector.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "core/UserManager.h"
#include "engine/Engine.h"
#include "engine/PlayerPrefs.h"
#include "framework/LangManager.h"
#include "match3/GameScene.h"
#include "match3/GoalUi.h"
#include "match3/GoalUiElement.h"
#include "match3/LevelPopups.h"
#include "match3/Match3Services.h"
#include "match3/ProgressBar.h"
#include "match3/TileEntity.h"
#include "ui/UiKit.h"

namespace pq {

namespace {

int32_t PassLevel() {
  auto user = Match3Services::Current().userManager();
  return user ? user->passLevel : 0;
}

// The best stars and score of a level are kept in the preferences; a worse play keeps them.
void KeepBestStars(int32_t levelId, int32_t stars) {
  const std::string key = "level_stars_" + std::to_string(levelId);
  const int32_t best = engine::PlayerPrefs::GetInt(key, 0);
  if (stars > best) engine::PlayerPrefs::SetInt(key, LevelFlow::BestStars(best, stars));
}

void KeepBestScore(int32_t levelId, int32_t score) {
  const std::string key = "level_score_" + std::to_string(levelId);
  if (engine::PlayerPrefs::GetInt(key, 0) < score) engine::PlayerPrefs::SetInt(key, score);
}

// The success of one facade call, filled in by its success callback for a routine to await.
// A failure ends nothing: the facade's retry popup may still bring the success later.
struct FacadeSuccess {
  bool arrived = false;
  std::array<int32_t, 2> reward{};  // GetRewardByStar's coins and diamonds
};

// Ends once the success has arrived (never, if it does not). Asked at the end of each frame,
// so that what follows runs in the frame the answer came, as it would have in the callback;
// a facade that answers at once does not wait at all.
engine::Routine AwaitSuccess(std::shared_ptr<FacadeSuccess> success) {
  while (!success->arrived) co_await engine::EndOfFrame{};
}

}  // namespace

void LevelDirector::ShowPanel() {
  const Level& level = scene_.level;
  ShowLimit(level.limit);
  GameUi* ui = scene_.gameUi.get();
  if (level.limitType == LimitType::Moves) {
    if (ui && ui->limitTitleText) uikit::Localize(ui->limitTitleText.get(), 1142);
  } else {
    if (ui && ui->limitTitleText) uikit::Localize(ui->limitTitleText.get(), 1143);
  }
  if (ui) ui->SetGoals(level.goals, GoalUiElement::kTemplate);
}

void LevelDirector::StartPlay() {
  scene_.flow.Start();
  ShowPanel();
  if (scene_.level.limitType == LimitType::Time) StartCountdown();
}

// ---- moves ------------------------------------------------------------------------------------

void LevelDirector::DestroyBlock(int32_t index) {
  Board* board = scene_.board.get();
  TileEntity* block = scene_.view.EntityAt(index);
  if (!block || !board) return;
  engine::Vec2 position = block->transform().position().xy();
  BoardEvents events;
  Board::TapResult result = board->DestroyBlock(index, events);
  if (result.outcome == Board::TapOutcome::Penalty) {
    BoardView::Trigger(block->gameObject(), "NoMatches");
    scene_.view.PlayGameSound("CubePressError");
    ApplyPenalty();
    return;
  }
  if (result.outcome != Board::TapOutcome::Cleared) return;
  scene_.view.Apply(events);
  FinishClearingMove(result.points, position);
}

void LevelDirector::DestroyBooster(int32_t index) {
  Board* board = scene_.board.get();
  if (index < 0 || !board || index >= board->size()) return;
  engine::Vec2 position = scene_.view.tilePositions[index];
  board->awardingBoosters = scene_.flow.currentlyAwardingBoosters;
  BoardEvents events;
  Board::TapResult result = board->DestroyBooster(index, events);
  if (result.outcome != Board::TapOutcome::Cleared) return;
  scene_.view.Apply(events);
  FinishClearingMove(result.points, position);
}

// A cleared move: its points shown and scored, the move counted, gravity after a pause.
void LevelDirector::FinishClearingMove(int32_t points, engine::Vec2 position) {
  scene_.view.ShowScoreText(points, position);
  UpdateScore(points);
  PerformMove(true);
  scene_.StartRoutine(Gravity());
}

void LevelDirector::CreateBooster(BoosterType type, int32_t index) {
  Board* board = scene_.board.get();
  if (!board || index < 0 || index >= board->size()) return;
  BoardEvents events;
  board->CreateBooster(type, index, events);
  scene_.view.Apply(events);
}

void LevelDirector::UpdateScore(int32_t score) {
  GameState& state = scene_.gameState;
  state.score += score;
  if (GameUi* ui = scene_.gameUi.get()) {
    ui->SetScoreText(state.score);
    if (ProgressBar* bar = ui->progressBar.get()) bar->UpdateProgressBar(state.score);
  }
}

void LevelDirector::PerformMove(bool updateLimits) {
  if (scene_.flow.currentlyAwardingBoosters) return;
  if (scene_.level.limitType == LimitType::Moves && updateLimits) {
    scene_.flow.CountMove();
    UpdateLimitText();
  }
  if (GameUi* ui = scene_.gameUi.get())
    if (GoalUi* goals = ui->goalUi.get()) goals->UpdateGoals(scene_.gameState);
}

engine::Routine LevelDirector::Gravity() {
  co_await engine::WaitForSeconds{0.1};
  ApplyGravity();
  co_await engine::WaitForSeconds{0.5};
  CheckForCollectables();
  CheckEndGame();
}

void LevelDirector::ApplyGravity() {
  Board* board = scene_.board.get();
  if (!board) return;
  BoardEvents events;
  board->ApplyGravity(events);
  scene_.view.Apply(events);
}

void LevelDirector::CheckForCollectables() {
  Board* board = scene_.board.get();
  if (!board) return;
  BoardEvents events;
  int32_t collected = board->CheckForCollectables(events);
  scene_.view.Apply(events);
  if (collected > 0) {
    PerformMove(false);
    scene_.StartRoutine(Gravity());
  }
}

// ---- the limit --------------------------------------------------------------------------------

void LevelDirector::UpdateLimitText() { ShowLimit(scene_.flow.currentLimit); }

void LevelDirector::ShowLimit(int32_t limit) {
  GameUi* ui = scene_.gameUi.get();
  if (!ui) return;
  if (scene_.level.limitType == LimitType::Moves) {
    ui->SetLimitText(std::to_string(limit));
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", limit / 60, limit % 60);
    ui->SetLimitText(text);
  }
}

void LevelDirector::StartCountdown() {
  StopCountdown();
  countdownRoutine = scene_.StartRoutine(Countdown());
}

void LevelDirector::StopCountdown() {
  if (countdownRoutine) scene_.StopRoutine(countdownRoutine);
  countdownRoutine = 0;
}

engine::Routine LevelDirector::Countdown() {
  while (scene_.flow.TickSecond()) {
    UpdateLimitText();
    co_await engine::WaitForSeconds{1};
  }
  countdownRoutine = 0;
  CheckEndGame();
}

void LevelDirector::ApplyPenalty() {
  if (applyingPenalty_ || scene_.level.penalty < 1) return;
  applyingPenalty_ = true;
  scene_.StartRoutine(Penalty());
}

// The penalty runs the limit down one step every 0.1 s.
engine::Routine LevelDirector::Penalty() {
  LevelFlow& flow = scene_.flow;
  const Level& level = scene_.level;
  const bool timed = level.limitType == LimitType::Time;
  if (timed) StopCountdown();
  // A timed level's countdown takes its next second at once when it restarts, so one
  // second fewer is taken here.
  const int32_t end = flow.currentLimit - level.penalty + (timed ? 1 : 0);
  while (flow.currentLimit >= 1 && flow.currentLimit != end) {
    flow.currentLimit -= 1;
    UpdateLimitText();
    co_await engine::WaitForSeconds{0.1};
  }
  // A level that ended meanwhile keeps its countdown stopped.
  if (timed && !flow.gameFinished) StartCountdown();
  applyingPenalty_ = false;
}

// ---- the level's end --------------------------------------------------------------------------

void LevelDirector::CheckEndGame() {
  const LevelFlow::EndDecision decision = scene_.flow.CheckEndGame();
  if (decision == LevelFlow::EndDecision::None) return;
  StopCountdown();
  switch (decision) {
    case LevelFlow::EndDecision::AwardBoosters:
      scene_.StartRoutine(AwardBoosters());
      break;
    case LevelFlow::EndDecision::Win:
      scene_.StartRoutine(WinLater());
      break;
    case LevelFlow::EndDecision::OutOfLimit:
      scene_.StartRoutine(OfferLater());
      break;
    case LevelFlow::EndDecision::None:
      break;
  }
}

engine::Routine LevelDirector::AwardBoosters() {
  LevelFlow& flow = scene_.flow;
  co_await engine::WaitForSeconds{1};
  scene_.popups.ShowBoosterAward();
  co_await engine::WaitForSeconds{1.5};
  flow.currentlyAwardingBoosters = true;
  if (!scene_.board) co_return;

  // Every move left becomes a booster on a plain cell.
  while (flow.currentLimit >= 1) {
    const int32_t cell = LevelFlow::PickAwardCell(*scene_.board, engine::Engine::current().random());
    if (cell < 0) break;
    CreateBooster(scene_.level.awardedBoosterType, cell);
    scene_.view.PlayGameSound("BoosterAward");
    flow.currentLimit -= 1;
    UpdateLimitText();
    co_await engine::WaitForSeconds{0.25};
  }

  // Then each booster on the board fires on its own (no chains while awarding).
  while (scene_.board) {
    const int32_t cell = LevelFlow::FirstBooster(*scene_.board);
    if (cell < 0) break;
    DestroyBooster(cell);
    co_await engine::WaitForSeconds{0.5};
  }
  co_await Win();
}

engine::Routine LevelDirector::WinLater() {
  co_await engine::WaitForSeconds{endGamePopupDelay};
  co_await Win();
}

void LevelDirector::OpenWinPopup() { scene_.StartRoutine(Win()); }

engine::Routine LevelDirector::Win() {
  const int32_t levelId = scene_.level.id;
  const int32_t score = scene_.gameState.score;
  const int32_t stars = LevelFlow::StarsFor(scene_.level, score);
  KeepBestStars(levelId, stars);
  const int32_t passLevel = PassLevel();
  LevelPopups& popups = scene_.popups;
  auto host = engine::MakeHandle(popups.Host());

  auto overlay = std::make_shared<LoadingOverlay>();
  co_await popups.OpenLoading(host, overlay);
  auto success = std::make_shared<FacadeSuccess>();
  Match3Services::Current().GetRewardByStar(
      passLevel, stars,
      [success](std::array<int32_t, 2> reward) {
        success->reward = reward;
        success->arrived = true;
      },
      [overlay] { overlay->Close(); });
  co_await AwaitSuccess(success);

  SceneBase* h = host.get();
  if (!h) {
    overlay->Close();
    co_return;
  }
  // The best score is kept once the win popup shows it.
  popups.ShowWin(*h, {success->reward, stars, score, levelId}, overlay,
                 [levelId, score] { KeepBestScore(levelId, score); });
}

engine::Routine LevelDirector::OfferLater() {
  co_await engine::WaitForSeconds{endGamePopupDelay};
  LevelPopups& popups = scene_.popups;
  auto host = engine::MakeHandle(popups.Host());

  auto overlay = std::make_shared<LoadingOverlay>();
  co_await popups.OpenLoading(host, overlay);
  auto success = std::make_shared<FacadeSuccess>();
  Match3Services::Current().GetCheckIncreaseSteps([success] { success->arrived = true; },
                                                  [overlay] { overlay->Close(); });
  co_await AwaitSuccess(success);

  overlay->Close();
  if (SceneBase* h = host.get()) popups.ShowOffer(*h);
}

void LevelDirector::OpenLosePopup() { scene_.popups.ShowLose(); }

void LevelDirector::Continue() {
  LevelFlow& flow = scene_.flow;
  flow.Continue(scene_.gameConfig.numExtraMoves, scene_.gameConfig.numExtraTime);
  // A timed level shows the plain number until the countdown's first tick formats it.
  if (GameUi* ui = scene_.gameUi.get()) ui->SetLimitText(std::to_string(flow.currentLimit));
  if (scene_.level.limitType == LimitType::Time) StartCountdown();
}

}  // namespace pq
