// Dynamite: the booster that clears the 3 × 3 square around it (5 × 5 next to another).
#pragma once

#include "match3/Booster.h"

namespace pq {

class Dynamite : public Booster {
 public:
  void ShowFx(GamePools& pools, BoardView& view, int32_t idx) override;
};

}  // namespace pq
