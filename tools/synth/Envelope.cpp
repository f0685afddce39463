/*
 * Works out levels directly from the time, keeping no state, so calls may come in any order.
 */
#include "tools/synth/Envelope.h"

#include <algorithm>
#include <cmath>

namespace synth {
namespace {

float HeldLevel(const Envelope& e, double t) {
  if (t < 0) return 0;
  if (t < e.attack) return static_cast<float>(t / e.attack);
  t -= e.attack;
  if (t < e.decay) return static_cast<float>(1 - (1 - e.sustain) * (t / e.decay));
  return e.sustain;
}

}  // namespace

float Envelope::At(double t, double hold) const {
  if (t < 0) return 0;
  if (t < hold) return HeldLevel(*this, t);
  double r = t - hold;
  if (release <= 0 || r >= release) return 0;
  // Fades from the level reached at `hold`, so a note let go mid-attack doesn't jump: with the
  // defaults, a hold of 0.0025 starts the fade at 0.5.
  return HeldLevel(*this, hold) * static_cast<float>(1 - r / release);
}

float Envelope::Decay(double t, double tau) {
  if (t < 0) return 0;
  if (tau <= 0) return 0;
  return static_cast<float>(std::exp(-t / tau));
}

}  // namespace synth
