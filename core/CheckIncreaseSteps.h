// CheckIncreaseSteps: the extra-steps offer of the level being played. Owned by UserManager,
// replaced whole by every offer; an advert purchase updates currentNum in place.
#pragma once

#include <cstdint>

namespace pq {

struct CheckIncreaseSteps {
  std::int32_t maxNum = 0;      // extra-step purchases by advert allowed
  std::int32_t stepsPrice = 0;  // diamond price
  std::int32_t currentNum = 0;  // advert purchases used
};

}  // namespace pq
