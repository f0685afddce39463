#include "match3/Dynamite.h"

#include "engine/GameObject.h"
#include "match3/GamePools.h"
#include "match3/GameScene.h"

namespace pq {

void Dynamite::ShowFx(GamePools& pools, GameScene& scene, int32_t idx) {
  engine::Vec2 cell = scene.tilePositions[idx];
  scene.PlayEffect(pools.dynamiteParticlesPool.get(), {cell.x, cell.y, 0});
  scene.PlayGameSound("Dynamite");
}

}  // namespace pq
