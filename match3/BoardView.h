// BoardView: the scene objects that show the board: one tile object per cell, the ice over
// cells, the cells' world positions, the background cells and the camera that frames them.
// It plays what Board reports (BoardEvents) in the same frame: explosions with their effects
// and sounds, falls and refills, boosters appearing, collectables leaving, the floating score
// texts and the idle hint's highlight.
//
// Lifetime: a member of GameScene; it refers to the scene's level, which outlives it. The
// tile objects belong to the pools; their tweens belong to them and die with them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Sprite.h"
#include "match3/Board.h"
#include "match3/GameConfiguration.h"
#include "match3/Level.h"

namespace pq {

class GamePools;
class ObjectPool;
class PlaySound;
class TileEntity;

class BoardView {
 public:
  explicit BoardView(const Level& level) : level_(level) {}

  // ---- designer data (set by the scene's template) ----
  engine::Handle<GamePools> gamePools;
  engine::Handle<ObjectPool> scoreTextPool;
  engine::Handle<engine::GameObject> scoreCanvas;  // where floating score texts go
  float blockFallSpeed = 0.3f;                     // seconds of one fall or refill movement
  float horizontalSpacing = 0;
  float verticalSpacing = 0;
  engine::Handle<engine::GameObject> levelLocation;  // its vertical position centres the board
  std::shared_ptr<engine::Sprite> backgroundSprite;
  engine::Color backgroundColor = engine::Color::white();

  // ---- wired by the scene when it starts ----
  engine::Handle<engine::Camera> camera;  // the main camera
  engine::Handle<PlaySound> sound;        // plays the game's named sounds

  // ---- the board's objects ----
  // One entry per cell, index x + y × width; an empty handle while a cell has no tile.
  std::vector<engine::Handle<engine::GameObject>> tileEntities;
  std::vector<engine::Handle<engine::GameObject>> blockers;  // the ice over each cell, or empty
  std::vector<engine::Vec2> tilePositions;                   // world position of each cell
  float blockWidth = 0, blockHeight = 0;                     // a tile's size at rest

  // ---- the idle hint ----
  bool suggestedMatch = false;
  std::vector<engine::Handle<engine::GameObject>> suggestedMatchBlocks;

  // ---- cell tests (false for null) ----
  static bool IsColorBlock(const TileEntity* e);
  static bool IsEmptyBlock(const TileEntity* e);
  static bool IsStoneBlock(const TileEntity* e);
  static bool IsBoosterBlock(const TileEntity* e);

  // Sends every tile object back to its pool (their tweens stopped) and forgets the cells.
  void Clear();
  // A tile object for every cell of `board`, centred horizontally on 0 and vertically on
  // the level anchor, with the ice over the iced cells.
  void Build(const Board& board);
  // A background cell under every cell but the holes.
  void CreateBackgroundTiles();
  // Makes the camera show the board's width at the configuration's zoom for this screen.
  void FitCamera(const GameConfiguration& config);
  // Keeps the scene objects in step with what the board did.
  void Apply(const BoardEvents& events);

  // The cell of a tile object, or -1.
  int32_t IndexOf(const engine::GameObject* go) const;
  TileEntity* EntityAt(int32_t index) const;
  bool Iced(int32_t index) const { return blockers[index].alive(); }
  // Where cell (x, y) shows on the canvas, or nothing outside the board.
  std::optional<engine::Vec2> CellCanvasPoint(int32_t x, int32_t y) const;

  // "+score" rising from `worldPosition` on the score canvas.
  void ShowScoreText(int32_t score, engine::Vec2 worldPosition);
  // Highlights the cells of a group the player could tap; the next tap resets them.
  void ShowHint(const std::vector<int32_t>& cells);
  void ResetHint();
  // Forgets the hint without touching its tiles (the board is laid out again).
  void ClearHint();

  // ---- for the boosters' effects ----
  const Level& level() const { return level_; }
  engine::Vec2 LevelAnchor() const;
  // Takes an effect from `pool`, places it and plays it; it goes back after its lifetime.
  void PlayEffect(ObjectPool* pool, engine::Vec3 position);
  void PlayGameSound(const std::string& name) const;
  static void Trigger(engine::GameObject* go, const std::string& trigger);

 private:
  engine::GameObject* CreateBlock(engine::GameObject* go);
  void ReturnTile(engine::GameObject* go);
  void Fall(engine::GameObject* go, engine::Vec2 to);
  void PlaceBooster(engine::GameObject* booster, int32_t index);

  const Level& level_;
};

}  // namespace pq
