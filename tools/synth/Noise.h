// White noise and random draws from a fixed seed (xorshift32), so that every build writes
// exactly the same sounds.
#pragma once

#include <cstdint>

namespace synth {

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}

  // Uniform in [-1, 1).
  float Next() { return static_cast<float>(Step() / 2147483648.0 - 1.0); }
  // Uniform in [lo, hi).
  double Range(double lo, double hi) { return lo + (hi - lo) * (Step() / 4294967296.0); }

 private:
  uint32_t Step() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t state_;
};

}  // namespace synth
