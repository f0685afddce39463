/*
 * Plays the effect at the firing cell's world position, then the sound; idx must be a cell of the
 * board.
 */
#include "match3/ColorBomb.h"

#include "engine/GameObject.h"
#include "match3/BoardView.h"
#include "match3/GamePools.h"

namespace pq {

void ColorBomb::ShowFx(GamePools& pools, BoardView& view, int32_t idx) {
  engine::Vec2 cell = view.tilePositions[idx];
  view.PlayEffect(pools.colorBombParticlesPool.get(), {cell.x, cell.y, 0});
  view.PlayGameSound("ColorBomb");
}

}  // namespace pq
