// Blocker: a cover over a board cell (the ice). It lives in the blocker layer of the scene,
// not in a cell: the tile under it stays tappable by groups but not by a direct tap.
#pragma once

#include "match3/TileEntity.h"
#include "match3/TileTypes.h"

namespace pq {

class Blocker : public TileEntity {
 public:
  BlockerType type = BlockerType::Ice;
};

}  // namespace pq
