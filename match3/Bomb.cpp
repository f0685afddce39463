#include "match3/Bomb.h"

#include "engine/GameObject.h"
#include "match3/GamePools.h"
#include "match3/GameScene.h"

namespace pq {

void Bomb::ShowFx(GamePools& pools, GameScene& scene, int32_t idx) {
  int32_t width = scene.level.width;
  int32_t x = idx % width, y = idx / width;
  if (hasMatchingCombo) {
    if (direction == Direction::Horizontal) {
      for (int32_t row : {y - 1, y, y + 1}) ShowFx(pools, scene, x, row, Direction::Horizontal);
    } else {
      for (int32_t col : {x - 1, x, x + 1}) ShowFx(pools, scene, col, y, Direction::Vertical);
    }
  } else if (hasNonMatchingCombo) {
    ShowFx(pools, scene, x, y, Direction::Horizontal);
    ShowFx(pools, scene, x, y, Direction::Vertical);
  } else {
    ShowFx(pools, scene, x, y, direction);
  }
  scene.PlayGameSound("Bomb");
}

void Bomb::ShowFx(GamePools& pools, GameScene& scene, int32_t x, int32_t y, Direction fxDirection) {
  const Level& level = scene.level;
  if (x < 0 || x >= level.width || y < 0 || y >= level.height) return;
  engine::Vec2 anchor = scene.LevelAnchor();
  engine::Vec2 cell = scene.tilePositions[x + y * level.width];
  if (fxDirection == Direction::Horizontal)
    scene.PlayEffect(pools.horizontalBombParticlesPool.get(), {anchor.x, cell.y, 0});
  else
    scene.PlayEffect(pools.verticalBombParticlesPool.get(), {cell.x, anchor.y, 0});
}

}  // namespace pq
