/*
 * Zeroes a level's tallies; the dictionaries are cleared first, so no old count survives.
 */
#include "match3/GameState.h"

namespace pq {

void GameState::Reset() {
  score = 0;
  collectedBlocks.clear();
  collectedBlockers.clear();
  for (BlockType t : EnumMembers<BlockType>()) collectedBlocks.Add(t, 0);
  for (BlockerType t : EnumMembers<BlockerType>()) collectedBlockers.Add(t, 0);
}

}  // namespace pq
