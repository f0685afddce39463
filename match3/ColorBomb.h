// ColorBomb: the booster that clears every block of one colour (every colour block next to
// another colour bomb).
#pragma once

#include "match3/Booster.h"

namespace pq {

class ColorBomb : public Booster {
 public:
  void ShowFx(GamePools& pools, BoardView& view, int32_t idx) override;
};

}  // namespace pq
