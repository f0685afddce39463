/*
 * Filters audio one sample at a time; each stream needs its own instance, fed in order, since the
 * state left by one call shapes the next.
 */
#include "tools/synth/Filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/synth/Signal.h"

namespace synth {

Filter::Out Filter::Process(float in, double cutoffHz, double q) {
  // The tangent below runs off to infinity at half the sample rate (11025 Hz); the cap keeps fc at
  // or under 9922.5 Hz.
  double fc = std::clamp(cutoffHz, 10.0, kSampleRate * 0.45);
  double g = std::tan(std::numbers::pi * fc / kSampleRate);
  double k = 1.0 / std::max(q, 0.1);
  double a1 = 1.0 / (1.0 + g * (g + k));
  double a2 = g * a1;
  double a3 = g * a2;
  double v3 = in - ic2_;
  double v1 = a1 * ic1_ + a2 * v3;
  double v2 = ic2_ + a2 * ic1_ + a3 * v3;
  ic1_ = 2 * v1 - ic1_;
  ic2_ = 2 * v2 - ic2_;
  return {static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(in - k * v1 - v2)};
}

float OnePole::LowPass(float in, double cutoffHz) {
  double a = 1.0 - std::exp(-2 * std::numbers::pi * std::max(cutoffHz, 1.0) / kSampleRate);
  y_ += a * (in - y_);
  return static_cast<float>(y_);
}

}  // namespace synth
