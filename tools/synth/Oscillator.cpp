/*
 * Generates a waveform sample by sample: a call reads the value at the stored phase, then moves
 * the phase on by the given frequency.
 */
#include "tools/synth/Oscillator.h"

#include <cmath>
#include <numbers>

#include "tools/synth/Signal.h"

namespace synth {
namespace {

// Smooths the jump of a naive waveform over one sample on either side of it.
double PolyBlep(double t, double dt) {
  if (dt <= 0) return 0;
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

}  // namespace

float Oscillator::Next(double hz) {
  double dt = std::fabs(hz) / kSampleRate;
  double t = phase_;
  double v = 0;
  switch (shape_) {
    case Shape::Sine:
      v = std::sin(2 * std::numbers::pi * t);
      break;
    case Shape::Triangle:
      v = t < 0.5 ? 4 * t - 1 : 3 - 4 * t;
      break;
    case Shape::Square:
      // Smooths two edges: the rise at 0 and the fall at 0.5, which the half-cycle shift brings to
      // 0. At t = 0 and a small dt the sum is 1 - 1 - 0 = 0, the middle of the jump.
      v = (t < 0.5 ? 1.0 : -1.0) + PolyBlep(t, dt) - PolyBlep(std::fmod(t + 0.5, 1.0), dt);
      break;
    case Shape::Saw:
      v = 2 * t - 1 - PolyBlep(t, dt);
      break;
  }
  phase_ += hz / kSampleRate;
  // Subtracting the floor also wraps the phase under a negative frequency: -0.1 becomes 0.9.
  phase_ -= std::floor(phase_);
  return static_cast<float>(v);
}

}  // namespace synth
