// RectTransform: the rectangle of a UI element, placed relative to its parent's rectangle.
//
// Model (canvas units, y up):
//   - anchorMin/anchorMax are fractions of the parent's rectangle; equal anchors pin the
//     element to a point, different ones stretch it with the parent.
//   - size = parent size × (anchorMax − anchorMin) + sizeDelta.
//   - pivot is the element's own reference point, as a fraction of its size.
//   - anchoredPosition is the pivot's offset from the anchor reference point, the point
//     between the anchors at the pivot's fractions.
//   - the Transform's localScale scales the element (and its children) about its pivot.
// Transform.localPosition and rotation play no part in UI placement; rotation is not taken
// into account by rectangles and hit tests (a rotated element is tested as if upright).
// A root canvas's rectangle is the whole reference canvas; an element whose parent has no
// RectTransform is placed in the reference canvas as if that were its parent.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine::ui {

// p ↦ offset + scale ⊙ p: the axis-aligned map from an element's local space to the canvas.
struct CanvasMap {
  Vec2 offset{0, 0};
  Vec2 scale{1, 1};
  Vec2 Apply(Vec2 p) const { return {offset.x + scale.x * p.x, offset.y + scale.y * p.y}; }
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // Lower-left and upper-right corners relative to the anchors.
  Vec2 offsetMin() const;
  Vec2 offsetMax() const;
  void SetOffsetMin(Vec2 value);
  void SetOffsetMax(Vec2 value);
  void SetAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
  }
  // Anchors 0..1 and zero offsets: the element covers its parent exactly.
  void Stretch();
  // Makes the size along x (axis 0) or y (axis 1) `size`, keeping the anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // The size of this element in its own (unscaled) units.
  Vec2 size() const;
  // The rectangle in local space, relative to the pivot.
  Rect rect() const;
  // The pivot's position in the parent's local space.
  Vec2 pivotInParent() const;
  // Maps a point of this element's local space to canvas units.
  CanvasMap canvasMap() const;
  // The element's rectangle in canvas units, through the parent chain (scale included).
  Rect canvasRect() const;
  // The pivot in canvas units.
  Vec2 canvasPivot() const;

  // The RectTransform of the parent object, or nullptr.
  RectTransform* parentRect() const;
  // True for the RectTransform of a root canvas.
  bool isCanvasRoot() const;

 private:
  struct Placement {
    Vec2 size;
    Vec2 pivotInParent;
    CanvasMap map;
  };
  // Size, pivot and canvas map in one pass down the parent chain.
  Placement Place() const;
};

// Makes an active UI object with a RectTransform under `parent` (nullptr: top of the scene).
GameObject* CreateUiObject(std::string name, GameObject* parent = nullptr);
// The RectTransform of `obj`, or nullptr.
RectTransform* RectOf(const GameObject* obj);

}  // namespace engine::ui
