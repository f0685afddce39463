/*
 * Plays the blast effect at the firing cell's world position, then its sound; idx must lie on the
 * board.
 */
#include "match3/Dynamite.h"

#include "engine/GameObject.h"
#include "match3/BoardView.h"
#include "match3/GamePools.h"

namespace pq {

void Dynamite::ShowFx(GamePools& pools, BoardView& view, int32_t idx) {
  engine::Vec2 cell = view.tilePositions[idx];
  view.PlayEffect(pools.dynamiteParticlesPool.get(), {cell.x, cell.y, 0});
  view.PlayGameSound("Dynamite");
}

}  // namespace pq
