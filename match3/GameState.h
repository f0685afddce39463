// GameState: the running result of one level (score and what was destroyed, by kind).
// It lives as long as the match-3 scene and is reset whenever the board is built.
#pragma once

#include <cstdint>

#include "framework/OrderedDict.h"
#include "match3/TileTypes.h"

namespace pq {

class GameState {
 public:
  int32_t score = 0;
  OrderedDict<BlockType, int32_t> collectedBlocks;
  OrderedDict<BlockerType, int32_t> collectedBlockers;

  // Score 0, and one entry of 0 for every block and blocker kind, so later increments find it.
  void Reset();
};

}  // namespace pq
