// A plucked string (Karplus–Strong): a burst of seeded noise circulating in a delay line one
// period long, softened a little on every pass, so it rings and darkens like a real string.
#pragma once

#include <cstdint>

#include "tools/synth/Signal.h"

namespace synth {

class Pluck {
 public:
  // `damping` 0..1: how much of each pass is averaged away (more = shorter, duller note).
  static Signal Render(double hz, double seconds, uint32_t seed, float damping = 0.5f);
};

}  // namespace synth
