// Block: a tile of a BlockType in a board cell: a colour block, a hole, a ball, a stone or a
// collectable.
#pragma once

#include "match3/TileEntity.h"
#include "match3/TileTypes.h"

namespace pq {

class Block : public TileEntity {
 public:
  BlockType type = BlockType::Block1;
};

}  // namespace pq
