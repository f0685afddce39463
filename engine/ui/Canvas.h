// Canvas: the root of a UI tree. Every canvas is a screen-space overlay on the reference
// canvas of 1080 × 1920 canvas units (portrait, origin at the lower left, y up), drawn above
// the world's sprites; the backend scales it to the window. Canvases are drawn by ascending
// sortingOrder, equal orders in tree order (the loaded scene first, then the objects kept
// across loads). Only a root canvas (one with no Canvas above it) opens a drawing group: a
// canvas nested inside another is drawn in the tree order of its parent canvas, and its
// rectangle follows its RectTransform like any element. A disabled Canvas hides its tree
// and keeps it from taking pointer events.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine::ui {

class Canvas : public Component {
 public:
  static constexpr float kWidth = 1080;
  static constexpr float kHeight = 1920;
  static constexpr Vec2 kReferenceSize{kWidth, kHeight};
  // The whole reference canvas in canvas units.
  static constexpr Rect ReferenceRect() { return {0, 0, kWidth, kHeight}; }

  int sortingOrder = 0;

  // A root canvas covers the whole reference canvas, whatever its RectTransform says.
  Rect rect() const { return ReferenceRect(); }
  // True when no ancestor carries a Canvas.
  bool isRootCanvas() const;

  // The root canvas above `obj` (itself included), or nullptr when it is not on a canvas.
  static Canvas* RootOf(const GameObject& obj);
};

// A top-level object (or a child of `parent`) with a RectTransform and a Canvas.
GameObject* CreateCanvas(std::string name, int sortingOrder = 0, GameObject* parent = nullptr);

}  // namespace engine::ui
