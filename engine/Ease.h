// Easing curves: how a tween's progress in time (0..1) maps to its progress in value.
// Ease::Default is what a tween uses when no ease is set; it behaves exactly as OutQuad
// (fast start, gentle stop). Sequences are the exception: their timeline defaults to Linear.
#pragma once

namespace engine {

enum class Ease {
  Default,  // same curve as OutQuad
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InBack,  // the Back curves overshoot: below 0 or above 1 between the ends
  OutBack,
  InOutBack,
  InExpo,
  OutExpo,
  OutBounce,
  SmoothStep,  // 3t² − 2t³
};

// The eased value for t; t is clamped to 0..1, and every curve gives exactly 0 at t = 0
// and exactly 1 at t = 1.
float Evaluate(Ease ease, float t);

}  // namespace engine
