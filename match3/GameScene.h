// GameScene: the scene component of the match-3 scene. It owns the level's data and the parts
// that play it, and wires them together:
//   flow        LevelFlow, the one holder of the attempt's play state (limit, finished, awarding)
//   view        BoardView, the tile objects and their animation
//   input       BoardInput, taps turned into board cells
//   director    LevelDirector, moves, limit, score, goals and the level's end around the flow
//   popups      LevelPopups, the popups of the level
//   boosterBar  BoosterBar, the purchasable boosters and their booster mode
// When it starts it loads the game configuration and the player's level file, builds the
// board, asks the server for the player's props and shows the goals; the goals popup starts
// play through StartGame(). During play its Update hands each tap to the director or the
// booster bar and shows a hint after a while without a tap.
//
// The rules live in Board and LevelFlow; the scene keeps the scene objects in step with the
// board in the same frame, so a tap during a fall acts on the settled contents.
// Lifetime: one per scene; `ins` is the live one. The parts live and die with it; their
// routines run on this component and their tweens on the objects they animate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/ui/Text.h"
#include "match3/Board.h"
#include "match3/BoardInput.h"
#include "match3/BoardView.h"
#include "match3/BoosterBar.h"
#include "match3/GameConfiguration.h"
#include "match3/GameState.h"
#include "match3/GameUi.h"
#include "match3/Level.h"
#include "match3/LevelDirector.h"
#include "match3/LevelFlow.h"
#include "match3/LevelPopups.h"
#include "ui/SceneBase.h"

namespace pq {

class GameScene : public SceneBase {
 public:
  static inline engine::Handle<GameScene> ins;

  static constexpr float timeBetweenMatchSuggestions = 5.0f;

  // ---- designer data (set by the scene's template; the parts hold their own) ----
  engine::Handle<GameUi> gameUi;
  std::vector<std::shared_ptr<engine::AudioClip>> gameSounds;
  engine::Handle<engine::GameObject> upBar;
  engine::Handle<engine::ui::Text> scoreText;  // the "Score:" label
  engine::Handle<engine::ui::Text> levelText;  // "LV.<level>"

  // ---- the level ----
  Level level;
  GameConfiguration gameConfig;
  GameState gameState;
  std::unique_ptr<Board> board;  // built by ResetLevelData; null when the level could not be laid out
  std::string loadError;         // why the board was not built ("" when it was)

  // ---- the parts (declared after what they refer to) ----
  LevelFlow flow{level, gameState};
  BoardView view{level};
  BoardInput input;
  LevelPopups popups{*this};
  BoosterBar boosterBar{*this};
  LevelDirector director{*this};

  // ---- play state of the scene ----
  bool gameStarted = false;  // the goals have been shown: taps count
  float accTime = 0;         // idle seconds since the last tap or hint

  // ---- set-up ----
  // Lays the level out anew: a fresh board and its objects, then the goals popup.
  void ResetLevelData();
  void RestartGame() { ResetLevelData(); }
  // Begins play: the limit, its label and its countdown, the goal row; input starts.
  void StartGame();

  // ---- the level's end (the offer and result popups call these) ----
  void OpenWinPopup() { director.OpenWinPopup(); }
  void OpenLosePopup() { director.OpenLosePopup(); }
  void Continue() { director.Continue(); }

  // ---- the screen's buttons ----
  // Closes the top popup when one is open, else opens the in-game settings.
  void OnSettingsButtonPressed() { popups.ToggleSettings(); }
  void OnBooster1ButtonPressed() { boosterBar.OnButtonPressed(boosterBar.buttons[0].get()); }
  void OnBooster2ButtonPressed() { boosterBar.OnButtonPressed(boosterBar.buttons[1].get()); }
  void OnBooster3ButtonPressed() { boosterBar.OnButtonPressed(boosterBar.buttons[2].get()); }
  void OnBooster4ButtonPressed() { boosterBar.OnButtonPressed(boosterBar.buttons[3].get()); }

  // The game screen's goal row (the parent of its goal entries), or nullptr.
  engine::GameObject* GoalRow() const;
  // Where cell (x, y) of the live scene shows on the canvas, or nothing outside the board.
  static std::optional<engine::Vec2> CellCanvasPoint(int32_t x, int32_t y);
  // A popup is open on the scene's own stack or on its popup host: the board takes no taps.
  bool PopupOpen() const { return popups.AnyOpen(); }

 protected:
  void Awake() override;
  void Start() override;
  void Update(const engine::Time& t) override;
  void OnDestroy() override;

 private:
  void TapNormal(const BoardTap& tap);
  // After a while without a tap: a group the player could tap, or a new board when none is left.
  void HighlightRandomMatch();
  engine::Routine RegenerateLevel();
};

}  // namespace pq
