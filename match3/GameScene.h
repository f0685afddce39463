// GameScene: the scene component of the match-3 scene. When it starts it loads the game
// configuration and the player's level file, builds the board (tiles, ice, background cells,
// camera), asks the server for the player's props and shows the goals. During play it turns
// taps into board moves, animates what the Board reports (falls, explosions, refills) and
// drives the hint timer, the penalty, the purchasable boosters and gravity after each clear.
//
// The rules live in Board and LevelFlow; this component owns the board and keeps the scene
// objects in step with it in the same frame, so a tap during a fall acts on the settled
// contents. The level's limit and end follow LevelFlow (the level bot plays by the same
// rules): the scene keeps currentLimit, gameFinished and currentlyAwardingBoosters and hands
// them to a LevelFlow for each decision. The goals popup starts play through StartGame().
// Lifetime: one per scene; `ins` is the live one. Routines and tweens stop with the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Camera.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match3/Board.h"
#include "match3/BuyBoosterButton.h"
#include "match3/GameConfiguration.h"
#include "match3/GameState.h"
#include "match3/GameUi.h"
#include "match3/Level.h"
#include "match3/LevelFlow.h"
#include "match3/TileDef.h"
#include "ui/SceneBase.h"

namespace pq {

class GamePools;
class ObjectPool;
class TileEntity;

class GameScene : public SceneBase {
 public:
  static inline engine::Handle<GameScene> ins;

  static constexpr float timeBetweenMatchSuggestions = 5.0f;
  static constexpr float endGamePopupDelay = 0.75f;
  static constexpr int kLevelFiles = 225;  // "Levels/0" ... "Levels/224", reused in a cycle

  // ---- designer data (set by the scene's template) ----
  engine::Handle<GamePools> gamePools;
  engine::Handle<GameUi> gameUi;
  engine::Handle<ObjectPool> scoreTextPool;
  float blockFallSpeed = 0.3f;  // seconds of one fall or refill movement
  float horizontalSpacing = 0;
  float verticalSpacing = 0;
  engine::Handle<engine::GameObject> levelLocation;  // its vertical position centres the board
  std::shared_ptr<engine::Sprite> backgroundSprite;
  engine::Color backgroundColor = engine::Color::white();
  std::vector<std::shared_ptr<engine::AudioClip>> gameSounds;
  engine::Handle<BuyBoosterButton> buyBooster1Button, buyBooster2Button, buyBooster3Button, buyBooster4Button;
  engine::Handle<engine::ui::Image> ingameBoosterPanel;
  engine::Handle<engine::ui::Text> ingameBoosterText;
  engine::Handle<engine::GameObject> upBar;
  engine::Handle<engine::ui::Text> scoreText;      // the "Score:" label
  engine::Handle<engine::ui::Text> levelText;      // "LV.<level>"
  engine::Handle<engine::GameObject> scoreCanvas;  // where floating score texts go

  // ---- the level ----
  Level level;
  GameConfiguration gameConfig;
  GameState gameState;
  std::unique_ptr<Board> board;  // built by ResetLevelData; null when the level could not be laid out
  std::string loadError;         // why the board was not built ("" when it was)

  // One entry per cell, index x + y × width; an empty handle while a cell has no tile.
  std::vector<engine::Handle<engine::GameObject>> tileEntities;
  std::vector<engine::Handle<engine::GameObject>> blockers;  // the ice over each cell, or empty
  std::vector<engine::Vec2> tilePositions;                   // world position of each cell

  // ---- play state ----
  bool gameStarted = false;
  bool gameFinished = false;
  float accTime = 0;  // idle seconds since the last tap or hint
  float blockWidth = 0, blockHeight = 0;
  bool suggestedMatch = false;
  std::vector<engine::Handle<engine::GameObject>> suggestedMatchBlocks;
  int32_t currentLimit = 0;
  bool currentlyAwardingBoosters = false;
  engine::RoutineId countdownRoutine = 0;
  bool boosterMode = false;
  engine::Handle<BuyBoosterButton> currentBoosterButton;
  bool applyingPenalty = false;
  int32_t ingameBoosterBgTweenId = 0;
  engine::Handle<engine::Camera> mainCamera;

  // ---- set-up ----
  void ResetLevelData();
  void RestartGame() { ResetLevelData(); }
  void CreateBackgroundTiles();
  engine::GameObject* CreateBlock(engine::GameObject* go);
  // Begins play: the limit, its label and its countdown, the goal row; input starts.
  void StartGame();

  // ---- cell tests (false for null) ----
  static bool IsColorBlock(const TileEntity* e);
  static bool IsEmptyBlock(const TileEntity* e);
  static bool IsStoneBlock(const TileEntity* e);
  static bool IsBoosterBlock(const TileEntity* e);
  bool IsValidTileEntity(TileDef t) const { return t.x >= 0 && t.x < level.width && t.y >= 0 && t.y < level.height; }
  // The cell of a tile object, or -1.
  int32_t IndexOf(const engine::GameObject* go) const;
  TileEntity* EntityAt(int32_t index) const;

  // ---- moves ----
  void DestroyBlock(TileEntity* block);
  void DestroyBooster(TileEntity* booster);
  void ShowScoreText(int32_t score, engine::Vec2 worldPosition);
  void UpdateScore(int32_t score);
  void PerformMove(bool updateLimits);
  void ApplyPenalty();
  engine::Routine ApplyGravityAsync();
  void ApplyGravity();
  void CheckForCollectables();
  // Puts a booster of `type` into `index` at once (booster mode, the end-of-level award).
  void CreateBooster(BoosterType type, int32_t index);
  void HighlightRandomMatch();
  engine::Routine RegenerateLevel();
  // After a settled move and at 0 seconds: win, out of limit, or nothing (LevelFlow decides).
  void CheckEndGame();

  // ---- the level's end ----
  // The win, offer and lose popups open on the scene's popup host ("LevelScene").
  // gameFinished and the countdown stopped (nothing in the game calls it).
  void EndGame();
  // Moves left become boosters, which then all fire; then the win popup.
  engine::Routine AwardBoosters();
  engine::Routine OpenWinPopupAsync();
  engine::Routine OpenNoMovesOrTimePopupAsync();
  // Stars and records, the server's reward, then the win popup.
  void OpenWinPopup();
  // The server's price of extra steps, then the continuation offer.
  void OpenNoMovesOrTimePopup();
  // The lost-level popup with the level, score and goal row (after a declined offer).
  void OpenLosePopup();
  // Resumes play after a paid continuation: the limit becomes the extra moves or seconds.
  void Continue();
  // Closes the top popup when one is open, else opens the in-game settings.
  void OnSettingsButtonPressed();
  // The game screen's goal row (the parent of its goal entries), or nullptr.
  engine::GameObject* GoalRow() const;

  // ---- limits ----
  void UpdateLimitText();
  void StartCountdown();
  void StopCountdown();

  // ---- purchasable boosters ----
  void SetPurchasableBoostersData();
  void OnBooster1ButtonPressed();
  void OnBooster2ButtonPressed();
  void OnBooster3ButtonPressed();
  void OnBooster4ButtonPressed();
  void OnBoosterButtonPressed(BuyBoosterButton* button);
  void EnableBoosterMode(BuyBoosterButton* button);
  void FadeInInGameBoosterOverlay();
  void FadeOutInGameBoosterOverlay();

  // ---- helpers for the boosters' effects and the automation driver ----
  engine::Vec2 LevelAnchor() const;
  // Takes an effect from `pool`, places it and plays it; it goes back after its lifetime.
  void PlayEffect(ObjectPool* pool, engine::Vec3 position);
  void PlayGameSound(const std::string& name) const;
  // Where cell (x, y) shows on the canvas, or nothing outside the board.
  static std::optional<engine::Vec2> CellCanvasPoint(int32_t x, int32_t y);
  // A popup is open on the scene's own stack or on its popup host: the board takes no taps.
  bool PopupOpen() const;

 protected:
  void Awake() override;
  void Start() override;
  void Update(const engine::Time& t) override;
  void OnDestroy() override;

 private:
  // Keeps the scene objects in step with what the board did.
  void ApplyEvents(const BoardEvents& events);
  void ReturnTile(engine::GameObject* go);
  engine::GameObject* HitBoard() const;
  void Trigger(engine::GameObject* go, const std::string& trigger) const;
  void Fall(engine::GameObject* go, engine::Vec2 to);
  void PlaceBooster(engine::GameObject* booster, int32_t index);
  void TapBoosterMode();
  void TapNormal();
  engine::Routine PenaltyRoutine();
  engine::Routine Countdown();
  // Fires the booster at `index` (a tap, or the end-of-level award).
  void DestroyBoosterAt(int32_t index);
  // The level's rules over the scene's play state, and the state they leave behind.
  LevelFlow Flow() const;
  void Adopt(const LevelFlow& flow);
  // The popup host of the scene ("LevelScene"), or the scene itself when there is none.
  SceneBase* PopupHost();
};

}  // namespace pq
