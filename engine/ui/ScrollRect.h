// ScrollRect: a scroll view. Its content (usually taller than the viewport) is moved by
// dragging anywhere on the view, or by the mouse wheel, and is always kept clamped: the
// content never leaves a gap at the viewport's edges. Content smaller than the viewport
// sits at the viewport's top (vertical) or left (horizontal) edge. There is no inertia and
// no elastic overshoot. Put a RectMask2D on the viewport so that scrolled-out items neither
// show nor take taps. The content's layout group runs before clamping, in LateUpdate.
// Normalized positions: vertical 1 shows the top of the content, 0 the bottom; horizontal
// 0 shows the left edge, 1 the right edge.
#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class RectTransform;

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // empty: the scroll view's own rectangle
  bool vertical = true;
  bool horizontal = false;
  float scrollSensitivity = 40;  // canvas units per wheel step
  UiEvent<Vec2> onValueChanged;  // normalized position (x, y) after a move

  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float t);
  float horizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float t);
  bool dragging() const { return dragging_; }

  // Moves the content by `canvasDelta` (canvas units) along the enabled axes, then clamps.
  void ScrollBy(Vec2 canvasDelta);
  // Lays out the content and pulls it back inside the viewport.
  void Clamp();

  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;

 protected:
  void LateUpdate(const Time&) override { Clamp(); }

 private:
  RectTransform* view() const;
  // Moves the content by a canvas-unit offset, converted to its parent's units.
  void MoveContent(Vec2 canvasDelta);
  void Notify();

  bool dragging_ = false;
  Vec2 dragStartPointer;
  Vec2 dragStartContent;
};

}  // namespace engine::ui
