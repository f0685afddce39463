/*
 * Turns what a board cell holds into a pooled scene object. The tile's kind selects a pool and an
 * object is taken from it. A kind without a pool, or a pool that is not set, ends in nullptr
 * instead of an error, so callers have to check the result. Colour blocks go through blockPools, a
 * copy of six single fields made in Awake, so those fields must be set before Awake runs.
 */
#include "match3/GamePools.h"

#include "engine/GameObject.h"
#include "framework/PooledObject.h"
#include "match3/TileEntity.h"

namespace pq {

// GetTileEntity uses the block type's numeric value as the index here, so this order has to match
// the order of the colours in BlockType. A pool assigned to one of the six fields later does not
// reach this copy.
void GamePools::Awake() { blockPools = {block1Pool, block2Pool, block3Pool, block4Pool, block5Pool, block6Pool}; }

namespace {

engine::GameObject* Take(const engine::Handle<ObjectPool>& pool) {
  ObjectPool* p = pool.get();
  return p ? p->GetObject() : nullptr;
}

}  // namespace

TileEntity* GamePools::GetTileEntity(const BoardTile& tile) {
  engine::GameObject* go = nullptr;
  if (tile.IsBlock()) {
    switch (tile.blockType) {
      case BlockType::Empty:
        go = Take(emptyTilePool);
        break;
      case BlockType::Ball:
        go = Take(ballPool);
        break;
      case BlockType::Stone:
        go = Take(stonePool);
        break;
      case BlockType::Collectable:
        go = Take(collectablePool);
        break;
      // A random block has no object of its own, so nothing is taken and the result is nullptr.
      case BlockType::RandomBlock:
        break;
      default: {
        // One comparison guards both ends, because a negative value would become a huge size_t.
        // With six pools, indices 0 to 5 pass; 6 or more gives no object, as does any colour
        // before Awake has filled the list.
        auto colour = static_cast<size_t>(tile.blockType);
        if (colour < blockPools.size()) go = Take(blockPools[colour]);
      }
    }
  } else if (tile.IsBooster()) {
    if (ObjectPool* pool = GetBoosterPool(tile.boosterType)) go = pool->GetObject();
  }
  if (!go) return nullptr;
  TileEntity* entity = go->GetComponent<TileEntity>();
  // An object without a TileEntity is of no use to the caller. It goes back to its pool, if it has
  // a PooledObject, so that it does not stay taken, and the caller gets nullptr.
  if (!entity) {
    if (auto* pooled = go->GetComponent<PooledObject>()) pooled->ReturnToPool();
  }
  return entity;
}

engine::GameObject* GamePools::GetParticles(const BoardTile& tile) {
  if (!tile.IsBlock()) return nullptr;
  switch (tile.blockType) {
    case BlockType::Block1:
      return Take(block1ParticlesPool);
    case BlockType::Block2:
      return Take(block2ParticlesPool);
    case BlockType::Block3:
      return Take(block3ParticlesPool);
    case BlockType::Block4:
      return Take(block4ParticlesPool);
    case BlockType::Block5:
      return Take(block5ParticlesPool);
    case BlockType::Block6:
      return Take(block6ParticlesPool);
    case BlockType::Ball:
      return Take(ballParticlesPool);
    case BlockType::Stone:
      return Take(stoneParticlesPool);
    case BlockType::Collectable:
      return Take(collectableParticlesPool);
    // Empty and random blocks land here, as does any block type added later without a case above.
    default:
      return nullptr;
  }
}

ObjectPool* GamePools::GetBoosterPool(BoosterType type) const {
  switch (type) {
    case BoosterType::HorizontalBomb:
      return horizontalBombPool.get();
    case BoosterType::VerticalBomb:
      return verticalBombPool.get();
    case BoosterType::Dynamite:
      return dynamitePool.get();
    case BoosterType::ColorBomb:
      return colorBombPool.get();
  }
  return nullptr;
}

// Pools that are not set are left out, so a position in the result does not identify a pool.
// blockPools is not walked, since it would list the six colour pools a second time.
std::vector<ObjectPool*> GamePools::AllPools() const {
  std::vector<ObjectPool*> out;
  for (const auto* h : {&block1Pool,
                        &block2Pool,
                        &block3Pool,
                        &block4Pool,
                        &block5Pool,
                        &block6Pool,
                        &emptyTilePool,
                        &ballPool,
                        &stonePool,
                        &collectablePool,
                        &horizontalBombPool,
                        &verticalBombPool,
                        &dynamitePool,
                        &colorBombPool,
                        &icePool,
                        &block1ParticlesPool,
                        &block2ParticlesPool,
                        &block3ParticlesPool,
                        &block4ParticlesPool,
                        &block5ParticlesPool,
                        &block6ParticlesPool,
                        &ballParticlesPool,
                        &stoneParticlesPool,
                        &collectableParticlesPool,
                        &boosterSpawnParticlesPool,
                        &horizontalBombParticlesPool,
                        &verticalBombParticlesPool,
                        &dynamiteParticlesPool,
                        &colorBombParticlesPool,
                        &iceParticlesPool})
    if (ObjectPool* p = h->get()) out.push_back(p);
  return out;
}

}  // namespace pq
