// Where content sits inside a rectangle: the alignment of texts and of a layout group's children.
#pragma once

namespace engine::ui {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// 0 for left, 0.5 for centre, 1 for right.
inline float HorizontalFraction(TextAnchor a) { return static_cast<int>(a) % 3 * 0.5f; }
// 0 for upper, 0.5 for middle, 1 for lower (measured downwards from the top).
inline float FractionFromTop(TextAnchor a) { return static_cast<int>(a) / 3 * 0.5f; }

}  // namespace engine::ui
