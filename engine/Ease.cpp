/*
 * Turns time progress into value progress with one closed formula per curve. Evaluate settles both
 * ends first, so the formulas see only 0 < t < 1.
 */
#include "engine/Ease.h"

#include <cmath>

namespace engine {
namespace {
constexpr float kHalfPi = 1.57079632679f;
constexpr float kPi = 3.14159265359f;
constexpr float kBack = 1.70158f;  // overshoot of the Back curves (about 10%)
constexpr float kBackInOut = kBack * 1.525f;

// Four parabolas of equal steepness, shifted so that neighbours meet at 1: at t = 1 / 2.75 the
// first gives 1, and the second gives 0.25 + 0.75.
float Bounce(float t) {
  constexpr float k = 7.5625f, d = 2.75f;
  if (t < 1 / d) return k * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return k * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return k * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return k * t * t + 0.984375f;
}
}  // namespace

float Evaluate(Ease ease, float t) {
  if (!(t > 0)) return 0;  // also catches NaN
  if (t >= 1) return 1;
  // Out curves are their In curve mirrored, 1 - f(1 - t), so a change to one belongs in both.
  const float u = 1 - t;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::Default:
    case Ease::OutQuad:
      return 1 - u * u;
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - 2 * u * u;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - u * u * u;
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - 4 * u * u * u;
    case Ease::InSine:
      return 1 - std::cos(t * kHalfPi);
    case Ease::OutSine:
      return std::sin(t * kHalfPi);
    case Ease::InOutSine:
      return 0.5f * (1 - std::cos(t * kPi));
    case Ease::InBack:
      // At t = 0.5 this is 0.25 * (1.35079 - 1.70158), about -0.088.
      return t * t * ((kBack + 1) * t - kBack);
    case Ease::OutBack:
      return 1 - u * u * ((kBack + 1) * u - kBack);
    case Ease::InOutBack: {
      float s = 2 * t;
      if (s < 1) return 0.5f * s * s * ((kBackInOut + 1) * s - kBackInOut);
      s = 2 * u;
      return 1 - 0.5f * s * s * ((kBackInOut + 1) * s - kBackInOut);
    }
    case Ease::InExpo:
      // The formula alone would give 1/1024 at t = 0; the early return makes it 0.
      return std::exp2(10 * t - 10);
    case Ease::OutExpo:
      return 1 - std::exp2(-10 * t);
    case Ease::OutBounce:
      return Bounce(t);
    case Ease::SmoothStep:
      return t * t * (3 - 2 * t);
  }
  return t;
}

}  // namespace engine
