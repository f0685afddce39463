// Bomb: the line boosters (horizontal and vertical). A combo with a neighbouring bomb widens
// the effect: three parallel lines for a bomb of the same direction, a cross for the other.
#pragma once

#include "match3/Board.h"
#include "match3/Booster.h"

namespace pq {

class Bomb : public Booster {
 public:
  Direction direction = Direction::Horizontal;  // set by the template
  bool hasMatchingCombo = false;                // set when it fires, for its effects
  bool hasNonMatchingCombo = false;

  void ShowFx(GamePools& pools, BoardView& view, int32_t idx) override;
  // One line effect through cell (x, y) in `fxDirection` (rows or columns outside the board
  // show nothing).
  void ShowFx(GamePools& pools, BoardView& view, int32_t x, int32_t y, Direction fxDirection);
};

}  // namespace pq
