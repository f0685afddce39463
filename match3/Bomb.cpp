/*
 * Shows a fired line booster as one, two or three line effects and one sound. The first overload
 * chooses the lines from the combo flags, and the second places each of them.
 */
#include "match3/Bomb.h"

#include "engine/GameObject.h"
#include "match3/BoardView.h"
#include "match3/GamePools.h"

namespace pq {

void Bomb::ShowFx(GamePools& pools, BoardView& view, int32_t idx) {
  int32_t width = view.level().width;
  int32_t x = idx % width, y = idx / width;
  if (hasMatchingCombo) {
    if (direction == Direction::Horizontal) {
      // At y = 0 the rows are -1, 0 and 1; the overload drops row -1, so a bomb on the edge shows
      // two lines.
      for (int32_t row : {y - 1, y, y + 1}) ShowFx(pools, view, x, row, Direction::Horizontal);
    } else {
      for (int32_t col : {x - 1, x, x + 1}) ShowFx(pools, view, col, y, Direction::Vertical);
    }
  } else if (hasNonMatchingCombo) {
    ShowFx(pools, view, x, y, Direction::Horizontal);
    ShowFx(pools, view, x, y, Direction::Vertical);
  } else {
    ShowFx(pools, view, x, y, direction);
  }
  view.PlayGameSound("Bomb");
}

void Bomb::ShowFx(GamePools& pools, BoardView& view, int32_t x, int32_t y, Direction fxDirection) {
  const Level& level = view.level();
  if (x < 0 || x >= level.width || y < 0 || y >= level.height) return;
  // A line takes one coordinate from the cell and the other from the level anchor, so a horizontal
  // effect sits at the same x whichever column fired.
  engine::Vec2 anchor = view.LevelAnchor();
  engine::Vec2 cell = view.tilePositions[x + y * level.width];
  if (fxDirection == Direction::Horizontal)
    view.PlayEffect(pools.horizontalBombParticlesPool.get(), {anchor.x, cell.y, 0});
  else
    view.PlayEffect(pools.verticalBombParticlesPool.get(), {cell.x, anchor.y, 0});
}

}  // namespace pq
