#include "match3/ColorBomb.h"

#include "engine/GameObject.h"
#include "match3/GamePools.h"
#include "match3/GameScene.h"

namespace pq {

void ColorBomb::ShowFx(GamePools& pools, GameScene& scene, int32_t idx) {
  engine::Vec2 cell = scene.tilePositions[idx];
  scene.PlayEffect(pools.colorBombParticlesPool.get(), {cell.x, cell.y, 0});
  scene.PlayGameSound("ColorBomb");
}

}  // namespace pq
