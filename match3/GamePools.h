// GamePools: the object pools of the match-3 scene, one per template: tiles, boosters, the
// ice cover and the effects. Pools are designer data (set by the scene's template); every
// pool field may be empty, and a missing pool gives nothing.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "framework/ObjectPool.h"
#include "match3/Board.h"

namespace pq {

class TileEntity;

class GamePools : public engine::Component {
 public:
  engine::Handle<ObjectPool> block1Pool, block2Pool, block3Pool, block4Pool, block5Pool, block6Pool;
  engine::Handle<ObjectPool> emptyTilePool, ballPool, stonePool, collectablePool;
  engine::Handle<ObjectPool> horizontalBombPool, verticalBombPool, dynamitePool, colorBombPool;
  engine::Handle<ObjectPool> icePool;

  engine::Handle<ObjectPool> block1ParticlesPool, block2ParticlesPool, block3ParticlesPool, block4ParticlesPool,
      block5ParticlesPool, block6ParticlesPool;
  engine::Handle<ObjectPool> ballParticlesPool, stoneParticlesPool, collectableParticlesPool;
  engine::Handle<ObjectPool> boosterSpawnParticlesPool;
  engine::Handle<ObjectPool> horizontalBombParticlesPool, verticalBombParticlesPool, dynamiteParticlesPool,
      colorBombParticlesPool;
  engine::Handle<ObjectPool> iceParticlesPool;

  // block1Pool ... block6Pool, index = colour; filled when the component is created.
  std::vector<engine::Handle<ObjectPool>> blockPools;

  // An object for what a board cell holds, taken from the matching pool and active, or
  // nullptr (an empty cell, a missing pool). The board has already drawn random colours.
  TileEntity* GetTileEntity(const BoardTile& tile);
  // The fragment effect of a destroyed tile: colour blocks, balls, stones and collectables
  // have one; anything else gives nullptr.
  engine::GameObject* GetParticles(const BoardTile& tile);
  // The pool of a booster kind.
  ObjectPool* GetBoosterPool(BoosterType type) const;
  // Every pool of this set, tiles and effects alike.
  std::vector<ObjectPool*> AllPools() const;

 protected:
  void Awake() override;
};

}  // namespace pq
