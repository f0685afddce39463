#include "match3/GameScene.h"

#include <algorithm>
#include <cstdio>

#include "core/UserManager.h"
#include "engine/BoxCollider2D.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/SpriteRenderer.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "framework/AutoKillPooled.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "framework/ObjectPool.h"
#include "framework/PooledObject.h"
#include "match3/Block.h"
#include "match3/Bomb.h"
#include "match3/Booster.h"
#include "match3/BuyBoostersPopup.h"
#include "match3/FileUtils.h"
#include "match3/GamePools.h"
#include "match3/GoalUi.h"
#include "match3/GoalUiElement.h"
#include "match3/LevelGoalsPopup.h"
#include "match3/LosePopup.h"
#include "match3/Match3Services.h"
#include "match3/NoMovesOrTimePopup.h"
#include "match3/ProgressBar.h"
#include "match3/TileEntity.h"
#include "match3/TileParticles.h"
#include "match3/WinPopup.h"
#include "scenes/PlaySound.h"
#include "scenes/SoundManager.h"
#include "ui/Animator.h"
#include "ui/LevelScene.h"
#include "ui/LoadingPopup.h"
#include "ui/Popup.h"
#include "ui/SafeAreaPanel.h"

namespace pq {

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

constexpr const char* kGoalsPopup = "Popups/LevelGoalsPopup";
constexpr const char* kRegenPopup = "Popups/RegenLevelPopup";
constexpr const char* kBuyBoostersPopup = "Popups/BuyBoostersPopup";
constexpr const char* kBoosterAwardPopup = "Popups/BoosterAwardPopup";
constexpr const char* kLoadingPopup = "Popups/LoadingPopup";
constexpr const char* kWinPopup = "Popups/WinPopup";
constexpr const char* kNoMovesOrTimePopup = "Popups/NoMovesOrTimePopup";
constexpr const char* kLosePopup = "Popups/LosePopup";
constexpr const char* kInGameSettingsPopup = "Popups/InGameSettingsPopup";
constexpr int32_t kFirstPropId = 10001;  // buttons 1 ... 4 show props 10001 ... 10004

std::string Lang(int32_t id) { return LangManager::GetInstance().UpdateLang(id); }

int32_t PassLevel() {
  auto user = Match3Services::Current().userManager();
  return user ? user->passLevel : 0;
}

int32_t PropCount(int32_t id) {
  auto user = Match3Services::Current().userManager();
  return user ? user->allProp.SelPropNum(id) : 0;
}

engine::SpriteRenderer* SpriteOf(GameObject* go) { return go ? go->GetComponent<engine::SpriteRenderer>() : nullptr; }

void SetSortingOrder(GameObject* go, int order) {
  if (auto* sprite = SpriteOf(go)) sprite->sortingOrder = order;
}

// The name of a booster for the overlay shown while it waits to be placed.
int32_t BoosterNameText(BoosterType type) {
  switch (type) {
    case BoosterType::HorizontalBomb:
      return 1081;
    case BoosterType::VerticalBomb:
      return 1083;
    case BoosterType::Dynamite:
      return 1085;
    case BoosterType::ColorBomb:
      return 1087;
  }
  return 1081;
}

// Counts `label` up from 0 to `amount` in half a second, showing "+" and the running value.
void CountUp(Popup* owner, engine::Handle<engine::ui::Text> label, int32_t amount) {
  if (auto* t = label.get()) t->text = "+0";
  engine::TweenFloat(owner->gameObject(), 0, static_cast<float>(amount), WinPopup::kCountUpSeconds, [label](float v) {
    if (auto* t = label.get()) t->text = "+" + std::to_string(static_cast<int32_t>(v + 0.5f));
  });
}

}  // namespace

// ---- lifecycle --------------------------------------------------------------------------------

void GameScene::Awake() {
  SceneBase::Awake();
  ins = engine::MakeHandle(this);
  if (auto* t = scoreText.get()) t->text = Lang(1141);
  if (auto* t = levelText.get()) t->text = "LV." + std::to_string(PassLevel());
  if (!GetComponent<PlaySound>()) gameObject()->AddComponent<PlaySound>();
}

void GameScene::Start() {
  mainCamera = engine::MakeHandle(engine::Camera::main());

  JsonSerializer serializer;
  auto config = FileUtils::LoadJsonFile<GameConfiguration>(serializer, "game_configuration");
  if (config) {
    gameConfig = std::move(*config);
    // The player's level counter keeps growing; the level files are reused in a cycle.
    int32_t n = ((PassLevel() % kLevelFiles) + kLevelFiles) % kLevelFiles;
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
    Match3Services::Current().GetPropsNum(
        [self] {
          if (GameScene* s = self.get()) s->SetPurchasableBoostersData();
        },
        {});
    CreateBackgroundTiles();
  }

  if (SoundManager* sounds = SoundManager::instance.get()) sounds->AddSounds(gameSounds);

  // The listeners stay registered after the scene is gone; each checks the bar first.
  auto bar = upBar;
  EventCenter& events = EventCenter::GetInstance();
  events.AddEventListener("ShowGameSceneUpBar", EventAction::Named(this, "GameScene.ShowUpBar", [bar] {
                            if (GameObject* b = bar.get()) {
                              b->SetActive(true);
                              b->SetAsLastSibling();
                            }
                          }));
  events.AddEventListener("HideGameSceneUpBar", EventAction::Named(this, "GameScene.HideUpBar", [bar] {
                            if (GameObject* b = bar.get()) b->SetActive(false);
                          }));
}

void GameScene::OnDestroy() {
  if (SoundManager* sounds = SoundManager::instance.get()) sounds->RemoveSounds(gameSounds);
}

// ---- set-up -----------------------------------------------------------------------------------

void GameScene::ResetLevelData() {
  StopCountdown();
  gameStarted = gameFinished = false;
  currentlyAwardingBoosters = false;
  boosterMode = false;
  suggestedMatch = false;
  suggestedMatchBlocks.clear();
  accTime = 0;

  gameState.Reset();
  if (GameUi* ui = gameUi.get()) {
    ui->SetLimitText("");
    ui->SetScoreText(gameState.score);
    if (ProgressBar* bar = ui->progressBar.get()) bar->Fill(level.score1, level.score2, level.score3);
  }

  GamePools* pools = gamePools.get();
  if (pools) {
    for (ObjectPool* pool : pools->AllPools()) {
      for (GameObject* child : pool->gameObject()->GetChildren()) engine::Engine::current().tweens().KillByOwner(child);
      pool->Reset();
    }
  }
  tileEntities.clear();
  blockers.clear();
  tilePositions.clear();

  board = std::make_unique<Board>(level, gameConfig, gameState, engine::Engine::current().random());
  std::string why = board->Build();
  if (why.empty() && !pools) why = "the scene has no tile pools";
  if (!why.empty()) {
    loadError = "level " + std::to_string(level.id) + ": " + why;
    engine::Log::Error(loadError);
    board.reset();
    return;
  }
  loadError.clear();

  const int32_t width = level.width, height = level.height;
  std::vector<Vec3> placed(board->size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      TileEntity* entity = pools->GetTileEntity(board->At(x, y));
      GameObject* go = entity ? CreateBlock(entity->gameObject()) : nullptr;
      if (auto* sprite = SpriteOf(go)) {
        // The tile's size at rest: a spawn animation already running must not change the layout.
        Vec2 size = sprite->localSize();
        blockWidth = size.x;
        blockHeight = size.y;
        sprite->sortingOrder = height - y;  // upper rows draw behind lower rows
      }
      placed[x + y * width] = {(blockWidth + horizontalSpacing) * x, -(blockHeight + verticalSpacing) * y, 0};
      if (go) go->transform.SetPosition(placed[x + y * width]);
      tileEntities.push_back(go ? go->handle() : engine::Handle<GameObject>());
    }
  }

  // Centre the board horizontally on 0 and vertically on the anchor.
  const float w = (blockWidth + horizontalSpacing) * static_cast<float>(width - 1);
  const float h = (blockHeight + verticalSpacing) * static_cast<float>(height - 1);
  const float anchorY = LevelAnchor().y;
  for (int32_t i = 0; i < board->size(); ++i) {
    Vec3 p{placed[i].x - w / 2, placed[i].y + h / 2 + anchorY, placed[i].z};
    if (GameObject* go = tileEntities[i].get()) {
      p.z = go->transform.position().z;
      go->transform.SetPosition(p);
    }
    tilePositions.push_back({p.x, p.y});
  }

  ObjectPool* icePool = pools->icePool.get();
  for (int32_t i = 0; i < board->size(); ++i) {
    GameObject* ice = board->HasIce(i) && icePool ? icePool->GetObject() : nullptr;
    if (ice) {
      ice->transform.SetPosition({tilePositions[i].x, tilePositions[i].y, 0});
      SetSortingOrder(ice, 10);
    }
    blockers.push_back(ice ? ice->handle() : engine::Handle<GameObject>());
  }

  if (engine::Camera* camera = mainCamera.get()) {
    Vec2 screen = SafeAreaPanel::ScreenSize();
    float zoom = gameConfig.GetZoomLevel(static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y));
    camera->orthographicSize = w * zoom * (screen.y / screen.x) * 0.5f;
  }

  // Play begins when the goals popup closes itself; a scene without that popup starts at once.
  if (engine::Engine::current().resources().HasTemplate(kGoalsPopup)) {
    auto self = engine::MakeHandle(this);
    OpenPopup<LevelGoalsPopup>(kGoalsPopup, [self](LevelGoalsPopup* popup) {
      if (GameScene* s = self.get()) popup->SetGoals(s->level.goals);
    });
  } else {
    StartGame();
  }
}

void GameScene::CreateBackgroundTiles() {
  GameObject* root = GameObject::Create("BackgroundTiles");
  for (int32_t i = 0; i < static_cast<int32_t>(tilePositions.size()); ++i) {
    auto* cell = dynamic_cast<const BlockTile*>(level.tiles[i].get());
    if (cell && cell->type == BlockType::Empty) continue;  // holes get no background
    GameObject* bg = GameObject::Create("Background", root);
    auto* sprite = bg->AddComponent<engine::SpriteRenderer>();
    sprite->sprite = backgroundSprite;
    sprite->color = backgroundColor;
    sprite->sortingLayerName = "Game";
    sprite->sortingOrder = -2;
    bg->transform.SetPosition({tilePositions[i].x, tilePositions[i].y, 0});
  }
}

GameObject* GameScene::CreateBlock(GameObject* go) {
  if (auto* entity = go ? go->GetComponent<TileEntity>() : nullptr) entity->Spawn();
  return go;
}

void GameScene::StartGame() {
  LevelFlow flow = Flow();
  flow.Start();
  Adopt(flow);
  UpdateLimitText();
  GameUi* ui = gameUi.get();
  if (level.limitType == LimitType::Moves) {
    if (ui && ui->limitTitleText) ui->limitTitleText->text = Lang(1142);
  } else {
    if (ui && ui->limitTitleText) ui->limitTitleText->text = Lang(1143);
    StartCountdown();
  }
  if (ui) ui->SetGoals(level.goals, GoalUiElement::kTemplate);
  gameStarted = true;
}

// ---- cell tests -------------------------------------------------------------------------------

bool GameScene::IsColorBlock(const TileEntity* e) {
  auto* b = dynamic_cast<const Block*>(e);
  return b && IsColorType(b->type);
}
bool GameScene::IsEmptyBlock(const TileEntity* e) {
  auto* b = dynamic_cast<const Block*>(e);
  return b && b->type == BlockType::Empty;
}
bool GameScene::IsStoneBlock(const TileEntity* e) {
  auto* b = dynamic_cast<const Block*>(e);
  return b && b->type == BlockType::Stone;
}
bool GameScene::IsBoosterBlock(const TileEntity* e) { return dynamic_cast<const Booster*>(e) != nullptr; }

int32_t GameScene::IndexOf(const GameObject* go) const {
  if (!go) return -1;
  for (size_t i = 0; i < tileEntities.size(); ++i)
    if (tileEntities[i].get() == go) return static_cast<int32_t>(i);
  return -1;
}

TileEntity* GameScene::EntityAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(tileEntities.size())) return nullptr;
  GameObject* go = tileEntities[index].get();
  return go ? go->GetComponent<TileEntity>() : nullptr;
}

// ---- input ------------------------------------------------------------------------------------

bool GameScene::PopupOpen() const {
  auto anyLive = [](const std::vector<engine::Handle<GameObject>>& stack) {
    return std::any_of(stack.begin(), stack.end(), [](const auto& h) { return h.alive(); });
  };
  if (anyLive(currentPopups)) return true;
  // The server facade opens its popups (retry, prompt, loading) on the scene's popup host.
  const LevelScene* host = LevelScene::Ins.get();
  return host && host->gameObject()->scene() == gameObject()->scene() && anyLive(host->currentPopups);
}

void GameScene::Update(const engine::Time& t) {
  if (!gameStarted || gameFinished || currentlyAwardingBoosters || !board || PopupOpen()) return;
  if (boosterMode) {
    TapBoosterMode();
    return;
  }
  accTime += static_cast<float>(t.deltaTime);
  if (accTime >= timeBetweenMatchSuggestions) {
    accTime = 0;
    HighlightRandomMatch();
  }
  TapNormal();
}

GameObject* GameScene::HitBoard() const {
  engine::Camera* camera = mainCamera.get();
  if (!camera) return nullptr;
  Vec3 world = camera->ScreenToWorldPoint(engine::Engine::current().input().pointerPosition());
  return engine::Physics2D::OverlapPoint(world.xy());
}

void GameScene::TapNormal() {
  if (!engine::Engine::current().input().GetPointerDown()) return;
  suggestedMatch = false;
  accTime = 0;
  for (const auto& h : suggestedMatchBlocks)
    if (GameObject* go = h.get(); go && go->activeInHierarchy()) Trigger(go, "Reset");

  GameObject* hit = HitBoard();
  if (!hit || hit->tag != "Block") return;
  int32_t index = IndexOf(hit);
  if (index < 0 || blockers[index].alive()) return;  // a cell under ice takes no tap
  TileEntity* entity = hit->GetComponent<TileEntity>();
  if (IsBoosterBlock(entity))
    DestroyBooster(entity);
  else
    DestroyBlock(entity);
}

void GameScene::TapBoosterMode() {
  if (!engine::Engine::current().input().GetPointerDown()) return;
  GameObject* hit = HitBoard();
  if (!hit || hit->tag != "Block") {
    boosterMode = false;  // a tap beside the board: the booster is not used
    FadeOutInGameBoosterOverlay();
    return;
  }
  int32_t index = IndexOf(hit);
  if (index < 0 || blockers[index].alive() || IsBoosterBlock(hit->GetComponent<TileEntity>())) return;
  BuyBoosterButton* button = currentBoosterButton.get();
  if (!button) return;
  CreateBooster(button->boosterType, index);
  auto buttonHandle = currentBoosterButton;
  Match3Services::Current().GetUseProp(button->propID, [buttonHandle](int32_t remaining) {
    if (BuyBoosterButton* b = buttonHandle.get()) b->UpdateAmount(remaining);
  });
  boosterMode = false;
  FadeOutInGameBoosterOverlay();
}

// ---- moves ------------------------------------------------------------------------------------

void GameScene::DestroyBlock(TileEntity* block) {
  int32_t index = block ? IndexOf(block->gameObject()) : -1;
  if (index < 0 || !board) return;
  Vec2 position = block->transform().position().xy();
  BoardEvents events;
  Board::TapResult result = board->DestroyBlock(index, events);
  if (result.outcome == Board::TapOutcome::Penalty) {
    Trigger(block->gameObject(), "NoMatches");
    PlayGameSound("CubePressError");
    ApplyPenalty();
    return;
  }
  if (result.outcome != Board::TapOutcome::Cleared) return;
  ApplyEvents(events);
  ShowScoreText(result.points, position);
  UpdateScore(result.points);
  PerformMove(true);
  StartRoutine(ApplyGravityAsync());
}

void GameScene::DestroyBooster(TileEntity* booster) { DestroyBoosterAt(booster ? IndexOf(booster->gameObject()) : -1); }

void GameScene::DestroyBoosterAt(int32_t index) {
  if (index < 0 || !board || index >= board->size()) return;
  Vec2 position = tilePositions[index];
  board->awardingBoosters = currentlyAwardingBoosters;
  BoardEvents events;
  Board::TapResult result = board->DestroyBooster(index, events);
  if (result.outcome != Board::TapOutcome::Cleared) return;
  ApplyEvents(events);
  ShowScoreText(result.points, position);
  UpdateScore(result.points);
  PerformMove(true);
  StartRoutine(ApplyGravityAsync());
}

void GameScene::ShowScoreText(int32_t score, Vec2 worldPosition) {
  ObjectPool* pool = scoreTextPool.get();
  engine::Camera* camera = mainCamera.get();
  if (!pool || !camera) return;
  GameObject* go = pool->GetObject();
  if (!go) return;
  if (GameObject* canvas = scoreCanvas.get(); canvas && go->parent() != canvas) go->SetParent(canvas);
  engine::Engine::current().tweens().KillByOwner(go);
  auto* label = go->GetComponentInChildren<engine::ui::Text>();
  if (label) {
    label->text = "+" + std::to_string(score);
    label->SetAlpha(1);
  }
  engine::ui::RectTransform* rect = engine::ui::RectOf(go);
  if (!rect) return;
  Vec2 vp = camera->WorldToViewportPoint({worldPosition.x, worldPosition.y, 0});
  const float cw = engine::ui::Canvas::kWidth, ch = engine::ui::Canvas::kHeight;
  rect->anchoredPosition = {vp.x * cw - cw * 0.5f, vp.y * ch - ch * 0.5f};
  engine::ui::TweenAnchorPos(rect, rect->anchoredPosition + Vec2{0, 150}, 1.0f).SetEase(engine::Ease::SmoothStep);
  if (label) engine::ui::TweenFade(label, 0, 0.5f).SetDelay(0.5f).SetEase(engine::Ease::SmoothStep);
}

void GameScene::UpdateScore(int32_t score) {
  gameState.score += score;
  if (GameUi* ui = gameUi.get()) {
    ui->SetScoreText(gameState.score);
    if (ProgressBar* bar = ui->progressBar.get()) bar->UpdateProgressBar(gameState.score);
  }
}

void GameScene::PerformMove(bool updateLimits) {
  if (currentlyAwardingBoosters) return;
  if (level.limitType == LimitType::Moves && updateLimits) {
    LevelFlow flow = Flow();
    flow.CountMove();
    Adopt(flow);
    UpdateLimitText();
  }
  if (GameUi* ui = gameUi.get())
    if (GoalUi* goals = ui->goalUi.get()) goals->UpdateGoals(gameState);
}

void GameScene::ApplyPenalty() {
  if (applyingPenalty || level.penalty < 1) return;
  applyingPenalty = true;
  StartRoutine(PenaltyRoutine());
}

engine::Routine GameScene::PenaltyRoutine() {
  const bool timed = level.limitType == LimitType::Time;
  if (timed) StopCountdown();
  // A timed level's countdown takes its next second at once when it restarts, so one
  // second fewer is taken here.
  const int32_t end = currentLimit - level.penalty + (timed ? 1 : 0);
  while (currentLimit >= 1 && currentLimit != end) {
    currentLimit -= 1;
    UpdateLimitText();
    co_await engine::WaitForSeconds{0.1};
  }
  // A level that ended meanwhile keeps its countdown stopped.
  if (timed && !gameFinished) StartCountdown();
  applyingPenalty = false;
}

engine::Routine GameScene::ApplyGravityAsync() {
  co_await engine::WaitForSeconds{0.1};
  ApplyGravity();
  co_await engine::WaitForSeconds{0.5};
  CheckForCollectables();
  CheckEndGame();
}

void GameScene::ApplyGravity() {
  if (!board) return;
  BoardEvents events;
  board->ApplyGravity(events);
  ApplyEvents(events);
}

void GameScene::CheckForCollectables() {
  if (!board) return;
  BoardEvents events;
  int32_t collected = board->CheckForCollectables(events);
  ApplyEvents(events);
  if (collected > 0) {
    PerformMove(false);
    StartRoutine(ApplyGravityAsync());
  }
}

void GameScene::CreateBooster(BoosterType type, int32_t index) {
  if (!board || index < 0 || index >= board->size()) return;
  BoardEvents events;
  board->CreateBooster(type, index, events);
  ApplyEvents(events);
}

void GameScene::CheckEndGame() {
  LevelFlow flow = Flow();
  const LevelFlow::EndDecision decision = flow.CheckEndGame();
  Adopt(flow);
  if (decision == LevelFlow::EndDecision::None) return;
  StopCountdown();
  switch (decision) {
    case LevelFlow::EndDecision::AwardBoosters:
      StartRoutine(AwardBoosters());
      break;
    case LevelFlow::EndDecision::Win:
      StartRoutine(OpenWinPopupAsync());
      break;
    case LevelFlow::EndDecision::OutOfLimit:
      StartRoutine(OpenNoMovesOrTimePopupAsync());
      break;
    case LevelFlow::EndDecision::None:
      break;
  }
}

void GameScene::HighlightRandomMatch() {
  if (suggestedMatch || !board) return;
  suggestedMatchBlocks.clear();
  bool dead = false;
  std::vector<int32_t> cells = board->FindRandomMatch(dead);
  if (dead) {
    if (engine::Engine::current().resources().HasTemplate(kRegenPopup)) OpenPopup<Popup>(kRegenPopup);
    StartRoutine(RegenerateLevel());
    return;
  }
  if (cells.empty()) return;
  for (int32_t c : cells) {
    GameObject* go = tileEntities[c].get();
    suggestedMatchBlocks.push_back(go ? go->handle() : engine::Handle<GameObject>());
    if (go) Trigger(go, "SuggestedMatch");
  }
  suggestedMatch = true;
}

engine::Routine GameScene::RegenerateLevel() {
  co_await engine::WaitForSeconds{2};
  if (!board) co_return;
  BoardEvents events;
  board->Regenerate(events);
  ApplyEvents(events);
}

// ---- the level's end ---------------------------------------------------------------------------

LevelFlow GameScene::Flow() const {
  LevelFlow flow(level, gameState);
  flow.currentLimit = currentLimit;
  flow.gameFinished = gameFinished;
  flow.currentlyAwardingBoosters = currentlyAwardingBoosters;
  return flow;
}

void GameScene::Adopt(const LevelFlow& flow) {
  currentLimit = flow.currentLimit;
  gameFinished = flow.gameFinished;
  currentlyAwardingBoosters = flow.currentlyAwardingBoosters;
}

SceneBase* GameScene::PopupHost() {
  LevelScene* host = LevelScene::Ins.get();
  if (host && host->gameObject()->scene() == gameObject()->scene()) return host;
  return this;
}

void GameScene::EndGame() {
  gameFinished = true;
  StopCountdown();
}

engine::Routine GameScene::AwardBoosters() {
  co_await engine::WaitForSeconds{1};
  if (engine::Engine::current().resources().HasTemplate(kBoosterAwardPopup)) OpenPopup<Popup>(kBoosterAwardPopup);
  co_await engine::WaitForSeconds{1.5};
  currentlyAwardingBoosters = true;
  if (!board) co_return;

  // Every move left becomes a booster on a plain cell.
  while (currentLimit >= 1) {
    const int32_t cell = LevelFlow::PickAwardCell(*board, engine::Engine::current().random());
    if (cell < 0) break;
    CreateBooster(level.awardedBoosterType, cell);
    PlayGameSound("BoosterAward");
    currentLimit -= 1;
    UpdateLimitText();
    co_await engine::WaitForSeconds{0.25};
  }

  // Then each booster on the board fires on its own (no chains while awarding).
  while (board) {
    const int32_t cell = LevelFlow::FirstBooster(*board);
    if (cell < 0) break;
    DestroyBoosterAt(cell);
    co_await engine::WaitForSeconds{0.5};
  }
  OpenWinPopup();
}

engine::Routine GameScene::OpenWinPopupAsync() {
  co_await engine::WaitForSeconds{endGamePopupDelay};
  OpenWinPopup();
}

engine::Routine GameScene::OpenNoMovesOrTimePopupAsync() {
  co_await engine::WaitForSeconds{endGamePopupDelay};
  OpenNoMovesOrTimePopup();
}

void GameScene::OpenWinPopup() {
  const std::string id = std::to_string(level.id);
  const int32_t score = gameState.score;
  const int32_t stars = LevelFlow::StarsFor(level, score);
  const std::string starsKey = "level_stars_" + id;
  const int32_t best = engine::PlayerPrefs::GetInt(starsKey, 0);
  if (stars > best) engine::PlayerPrefs::SetInt(starsKey, LevelFlow::BestStars(best, stars));

  auto self = engine::MakeHandle(this);
  auto host = engine::MakeHandle(PopupHost());
  const int32_t passLevel = PassLevel();
  const int32_t levelId = level.id;
  host->OpenPopup<LoadingPopup>(kLoadingPopup, [self, host, passLevel, stars, score, levelId](LoadingPopup* loading) {
    auto loadingHandle = engine::MakeHandle(loading);
    auto closeLoading = [loadingHandle] {
      if (LoadingPopup* l = loadingHandle.get()) l->Close();
    };
    auto won = [self, host, closeLoading, stars, score, levelId](std::array<int32_t, 2> reward) {
      SceneBase* h = host.get();
      if (!h) return closeLoading();
      h->OpenPopup<WinPopup>(kWinPopup, [self, closeLoading, reward, stars, score, levelId](WinPopup* popup) {
        closeLoading();
        CountUp(popup, popup->addGold, reward[0]);
        CountUp(popup, popup->addDiamond, reward[1]);
        popup->SetStars(stars);
        popup->SetLevel(levelId);
        const std::string scoreKey = "level_score_" + std::to_string(levelId);
        if (engine::PlayerPrefs::GetInt(scoreKey, 0) < score) engine::PlayerPrefs::SetInt(scoreKey, score);
        popup->SetScore(score);
        if (GameScene* s = self.get()) popup->SetGoals(s->GoalRow());
      });
    };
    Match3Services::Current().GetRewardByStar(passLevel, stars, won, closeLoading);
  });
}

void GameScene::OpenNoMovesOrTimePopup() {
  auto self = engine::MakeHandle(this);
  auto host = engine::MakeHandle(PopupHost());
  host->OpenPopup<LoadingPopup>(kLoadingPopup, [self, host](LoadingPopup* loading) {
    auto loadingHandle = engine::MakeHandle(loading);
    auto closeLoading = [loadingHandle] {
      if (LoadingPopup* l = loadingHandle.get()) l->Close();
    };
    auto checked = [self, host, closeLoading] {
      closeLoading();
      SceneBase* h = host.get();
      if (!h) return;
      h->OpenPopup<NoMovesOrTimePopup>(kNoMovesOrTimePopup,
                                       [self](NoMovesOrTimePopup* popup) { popup->SetGameScene(self.get()); });
    };
    Match3Services::Current().GetCheckIncreaseSteps(checked, closeLoading);
  });
}

void GameScene::OpenLosePopup() {
  auto self = engine::MakeHandle(this);
  const int32_t levelId = level.id;
  const int32_t score = gameState.score;
  PopupHost()->OpenPopup<LosePopup>(kLosePopup, [self, levelId, score](LosePopup* popup) {
    popup->SetLevel(levelId);
    popup->SetScore(score);
    if (GameScene* s = self.get()) popup->SetGoals(s->GoalRow());
  });
}

void GameScene::Continue() {
  LevelFlow flow = Flow();
  flow.Continue(gameConfig.numExtraMoves, gameConfig.numExtraTime);
  Adopt(flow);
  // A timed level shows the plain number until the countdown's first tick formats it.
  if (GameUi* ui = gameUi.get()) ui->SetLimitText(std::to_string(currentLimit));
  if (level.limitType == LimitType::Time) StartCountdown();
}

void GameScene::OnSettingsButtonPressed() {
  SceneBase* host = PopupHost();
  auto live = [](const std::vector<engine::Handle<GameObject>>& stack) {
    return std::any_of(stack.begin(), stack.end(), [](const auto& h) { return h.alive(); });
  };
  // The popups of the scene's own stack lie above those of the host.
  if (live(currentPopups))
    CloseCurrentPopup();
  else if (host != this && live(host->currentPopups))
    host->CloseCurrentPopup();
  else
    OpenPopup<Popup>(kInGameSettingsPopup);
}

GameObject* GameScene::GoalRow() const {
  GameUi* ui = gameUi.get();
  GoalUi* goals = ui ? ui->goalUi.get() : nullptr;
  return goals ? goals->group.get() : nullptr;
}

// ---- limits -----------------------------------------------------------------------------------

void GameScene::UpdateLimitText() {
  GameUi* ui = gameUi.get();
  if (!ui) return;
  if (level.limitType == LimitType::Moves) {
    ui->SetLimitText(std::to_string(currentLimit));
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", currentLimit / 60, currentLimit % 60);
    ui->SetLimitText(text);
  }
}

void GameScene::StartCountdown() {
  StopCountdown();
  countdownRoutine = StartRoutine(Countdown());
}

void GameScene::StopCountdown() {
  if (countdownRoutine) StopRoutine(countdownRoutine);
  countdownRoutine = 0;
}

engine::Routine GameScene::Countdown() {
  while (true) {
    LevelFlow flow = Flow();
    if (flow.TickSecond()) {
      Adopt(flow);
      UpdateLimitText();
      co_await engine::WaitForSeconds{1};
    } else {
      countdownRoutine = 0;
      CheckEndGame();
      co_return;
    }
  }
}

// ---- purchasable boosters ---------------------------------------------------------------------

void GameScene::SetPurchasableBoostersData() {
  const engine::Handle<BuyBoosterButton>* buttons[] = {&buyBooster1Button, &buyBooster2Button, &buyBooster3Button,
                                                       &buyBooster4Button};
  for (int k = 0; k < 4; ++k) {
    BuyBoosterButton* button = buttons[k]->get();
    if (!button) continue;
    if (level.OffersBooster(static_cast<BoosterType>(k)))
      button->UpdateAmount(PropCount(kFirstPropId + k));
    else
      button->gameObject()->SetActive(false);
  }
}

void GameScene::OnBooster1ButtonPressed() { OnBoosterButtonPressed(buyBooster1Button.get()); }
void GameScene::OnBooster2ButtonPressed() { OnBoosterButtonPressed(buyBooster2Button.get()); }
void GameScene::OnBooster3ButtonPressed() { OnBoosterButtonPressed(buyBooster3Button.get()); }
void GameScene::OnBooster4ButtonPressed() { OnBoosterButtonPressed(buyBooster4Button.get()); }

void GameScene::OnBoosterButtonPressed(BuyBoosterButton* button) {
  if (currentlyAwardingBoosters || !button) return;
  if (PropCount(button->propID) != 0) {
    currentBoosterButton = engine::MakeHandle(button);
    if (auto* t = ingameBoosterText.get()) t->text = Lang(BoosterNameText(button->boosterType));
    boosterMode = true;
    FadeInInGameBoosterOverlay();
    return;
  }
  auto handle = engine::MakeHandle(button);
  OpenPopup<BuyBoostersPopup>(kBuyBoostersPopup, [handle](BuyBoostersPopup* popup) {
    if (BuyBoosterButton* b = handle.get()) popup->SetBooster(b);
  });
}

void GameScene::EnableBoosterMode(BuyBoosterButton*) {
  boosterMode = true;
  FadeInInGameBoosterOverlay();
}

void GameScene::FadeInInGameBoosterOverlay() {
  engine::ui::Image* panel = ingameBoosterPanel.get();
  if (!panel) return;
  std::string id = "IngameBoosterBg#" + std::to_string(++ingameBoosterBgTweenId);
  panel->SetAlpha(0);
  if (auto* text = ingameBoosterText.get()) {
    text->SetAlpha(0);
    engine::ui::TweenFade(text, 1, 0.4f).SetId(id);
  }
  auto handle = ingameBoosterPanel;
  engine::ui::TweenFade(panel, 1, 0.4f).SetId(id).OnComplete([handle] {
    if (auto* p = handle.get()) p->raycastTarget = true;  // the overlay now takes interface taps
  });
}

void GameScene::FadeOutInGameBoosterOverlay() {
  engine::ui::Image* panel = ingameBoosterPanel.get();
  if (!panel) return;
  engine::Engine::current().tweens().KillById("IngameBoosterBg#" + std::to_string(ingameBoosterBgTweenId));
  panel->SetAlpha(1);
  if (auto* text = ingameBoosterText.get()) {
    text->SetAlpha(1);
    engine::ui::TweenFade(text, 0, 0.2f);
  }
  auto handle = ingameBoosterPanel;
  engine::ui::TweenFade(panel, 0, 0.2f).OnComplete([handle] {
    if (auto* p = handle.get()) p->raycastTarget = false;
  });
}

// ---- helpers ----------------------------------------------------------------------------------

Vec2 GameScene::LevelAnchor() const {
  GameObject* anchor = levelLocation.get();
  return anchor ? anchor->transform.position().xy() : Vec2{0, 0};
}

void GameScene::PlayEffect(ObjectPool* pool, Vec3 position) {
  GameObject* fx = pool ? pool->GetObject() : nullptr;
  if (!fx) return;
  fx->transform.SetPosition(position);
  // Effects go back to their pool by themselves; a reused object keeps its one timer.
  if (!fx->GetComponent<AutoKillPooled>()) fx->AddComponent<AutoKillPooled>();
  for (TileParticles* particles : fx->GetComponentsInChildren<TileParticles>()) particles->Play();
}

void GameScene::PlayGameSound(const std::string& name) const {
  if (auto* player = GetComponent<PlaySound>()) player->Play(name);
}

std::optional<Vec2> GameScene::CellCanvasPoint(int32_t x, int32_t y) {
  GameScene* scene = ins.get();
  if (!scene || !scene->IsValidTileEntity({x, y}) || !scene->mainCamera) return std::nullopt;
  size_t i = static_cast<size_t>(x + y * scene->level.width);
  if (i >= scene->tilePositions.size()) return std::nullopt;
  Vec2 p = scene->tilePositions[i];
  return scene->mainCamera->WorldToScreenPoint({p.x, p.y, 0});
}

void GameScene::Trigger(GameObject* go, const std::string& trigger) const {
  if (auto* animator = go ? go->GetComponent<Animator>() : nullptr) animator->SetTrigger(trigger);
}

void GameScene::ReturnTile(GameObject* go) {
  if (!go) return;
  engine::Engine::current().tweens().KillByOwner(go);
  if (auto* pooled = go->GetComponent<PooledObject>())
    pooled->ReturnToPool();
  else
    go->SetActive(false);
}

void GameScene::Fall(GameObject* go, Vec2 to) {
  engine::Engine::current().tweens().KillByOwner(go);
  auto handle = go->handle();
  auto self = engine::MakeHandle(this);
  engine::TweenMove(go, {to.x, to.y, 0}, blockFallSpeed).SetEase(engine::Ease::InQuad).OnComplete([handle, self] {
    GameObject* g = handle.get();
    GameScene* s = self.get();
    if (g && s && g->activeInHierarchy()) s->Trigger(g, "Falling");
  });
}

void GameScene::PlaceBooster(GameObject* booster, int32_t index) {
  booster->transform.SetPosition({tilePositions[index].x, tilePositions[index].y, 0});
  tileEntities[index] = booster->handle();
  SetSortingOrder(booster, level.height - index / level.width);
  if (GamePools* pools = gamePools.get())
    PlayEffect(pools->boosterSpawnParticlesPool.get(), booster->transform.position());
}

void GameScene::ApplyEvents(const BoardEvents& events) {
  GamePools* pools = gamePools.get();
  if (!pools) return;
  const int32_t width = level.width, height = level.height;
  for (const BoardEvent& e : events) {
    switch (e.type) {
      case BoardEvent::Type::Destroyed: {
        GameObject* go = tileEntities[e.index].get();
        if (!go) break;
        if (GameObject* fx = pools->GetParticles(e.tile)) {
          fx->transform.SetPosition(go->transform.position());
          for (TileParticles* p : fx->GetComponentsInChildren<TileParticles>()) p->Play();
        }
        if (e.tile.IsBlock(BlockType::Ball))
          PlayGameSound("Ball");
        else if (e.tile.IsBlock(BlockType::Stone))
          PlayGameSound("Stone");
        else if (e.tile.IsBlock() && e.playSound)
          PlayGameSound("CubePress");
        if (auto* entity = go->GetComponent<TileEntity>()) entity->Explode();
        tileEntities[e.index] = {};
        ReturnTile(go);
        break;
      }
      case BoardEvent::Type::IceBroken: {
        ReturnTile(blockers[e.index].get());
        blockers[e.index] = {};
        Vec2 p = tilePositions[e.index];
        PlayEffect(pools->iceParticlesPool.get(), {p.x, p.y, 0});
        PlayGameSound("IceBreak");
        break;
      }
      case BoardEvent::Type::Removed:
        ReturnTile(tileEntities[e.index].get());
        tileEntities[e.index] = {};
        break;
      case BoardEvent::Type::BoosterCreated: {
        ObjectPool* pool = pools->GetBoosterPool(e.tile.boosterType);
        GameObject* go = pool ? pool->GetObject() : nullptr;
        if (go) PlaceBooster(CreateBlock(go), e.index);
        break;
      }
      case BoardEvent::Type::BoosterFired: {
        GameObject* go = tileEntities[e.index].get();
        auto* booster = go ? go->GetComponent<Booster>() : nullptr;
        if (!booster) break;
        if (auto* bomb = dynamic_cast<Bomb*>(booster)) {
          bomb->hasMatchingCombo = e.combo == ComboType::Matching;
          bomb->hasNonMatchingCombo = e.combo == ComboType::NonMatching;
        }
        booster->ShowFx(*pools, *this, e.index);
        break;
      }
      case BoardEvent::Type::Moved: {
        GameObject* go = tileEntities[e.from].get();
        tileEntities[e.index] = tileEntities[e.from];
        tileEntities[e.from] = {};
        if (go) Fall(go, tilePositions[e.index]);
        break;
      }
      case BoardEvent::Type::Spawned: {
        TileEntity* entity = pools->GetTileEntity(e.tile);
        GameObject* go = entity ? CreateBlock(entity->gameObject()) : nullptr;
        tileEntities[e.index] = go ? go->handle() : engine::Handle<GameObject>();
        if (!go) break;
        // New blocks start stacked above the column's top cell.
        Vec2 top = tilePositions[e.index % width];
        go->transform.SetPosition({top.x, top.y + (blockHeight + verticalSpacing) * static_cast<float>(e.drop), 0});
        Fall(go, tilePositions[e.index]);
        break;
      }
      case BoardEvent::Type::ColumnSorted:
        for (int32_t y = 0; y < e.drop && y < height; ++y)
          SetSortingOrder(tileEntities[e.index + y * width].get(), height - y);
        break;
      case BoardEvent::Type::Collected: {
        GameObject* go = tileEntities[e.index].get();
        tileEntities[e.index] = {};
        if (!go) break;
        Vec3 p = go->transform.position();
        ShowScoreText(100, p.xy());  // shown only: collecting scores nothing
        PlayEffect(pools->collectableParticlesPool.get(), p);
        PlayGameSound("Collectable");
        if (auto* entity = go->GetComponent<TileEntity>()) entity->Explode();
        ReturnTile(go);
        break;
      }
      case BoardEvent::Type::Replaced: {
        ReturnTile(tileEntities[e.index].get());
        TileEntity* entity = pools->GetTileEntity(e.tile);
        GameObject* go = entity ? CreateBlock(entity->gameObject()) : nullptr;
        tileEntities[e.index] = go ? go->handle() : engine::Handle<GameObject>();
        if (!go) break;
        go->transform.SetPosition({tilePositions[e.index].x, tilePositions[e.index].y, 0});
        SetSortingOrder(go, height - e.index / width);
        break;
      }
    }
  }
}

}  // namespace pq
