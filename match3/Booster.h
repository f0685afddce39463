// Booster: a tile that fires when tapped (or when reached by another booster). Which cells a
// booster destroys is a board rule (Board::Resolve); the component shows the booster's
// effects and plays its sound when it fires.
#pragma once

#include <cstdint>

#include "match3/TileEntity.h"
#include "match3/TileTypes.h"

namespace pq {

class GamePools;
class BoardView;

class Booster : public TileEntity {
 public:
  BoosterType type = BoosterType::HorizontalBomb;

  // Effects and sound of firing in cell `idx`; the base shows nothing.
  virtual void ShowFx(GamePools& pools, BoardView& view, int32_t idx) {}
};

}  // namespace pq
