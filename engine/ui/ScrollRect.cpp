#include "engine/ui/ScrollRect.h"

#include "engine/GameObject.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {
namespace {

// How far content [c0, c0 + cLen] must move along one axis to stay clamped in view
// [v0, v0 + vLen]. `pinLow`: content shorter than the view sits at the low edge (else high).
float ClampShift(float c0, float cLen, float v0, float vLen, bool pinLow) {
  if (cLen <= vLen) return pinLow ? v0 - c0 : (v0 + vLen) - (c0 + cLen);
  if (c0 > v0) return v0 - c0;
  if (c0 + cLen < v0 + vLen) return (v0 + vLen) - (c0 + cLen);
  return 0;
}

}  // namespace

RectTransform* ScrollRect::view() const {
  if (RectTransform* v = viewport.get()) return v;
  return gameObject()->GetComponent<RectTransform>();
}

void ScrollRect::MoveContent(Vec2 canvasDelta) {
  RectTransform* c = content.get();
  if (!c) return;
  RectTransform* parent = c->parentRect();
  Vec2 scale = parent ? parent->canvasMap().scale : Vec2{1, 1};
  if (scale.x != 0) c->anchoredPosition.x += canvasDelta.x / scale.x;
  if (scale.y != 0) c->anchoredPosition.y += canvasDelta.y / scale.y;
}

void ScrollRect::Clamp() {
  RectTransform* c = content.get();
  RectTransform* v = view();
  if (!c || !v) return;
  if (auto* group = c->gameObject()->GetComponent<LayoutGroup>(); group && group->isActiveAndEnabled())
    group->LayoutNow();
  Rect cr = c->canvasRect(), vr = v->canvasRect();
  Vec2 shift{0, 0};
  if (horizontal) shift.x = ClampShift(cr.x, cr.width, vr.x, vr.width, true);
  if (vertical) shift.y = ClampShift(cr.y, cr.height, vr.y, vr.height, false);
  if (shift.x != 0 || shift.y != 0) MoveContent(shift);
}

float ScrollRect::verticalNormalizedPosition() const {
  RectTransform* c = content.get();
  RectTransform* v = view();
  if (!c || !v) return 1;
  Rect cr = c->canvasRect(), vr = v->canvasRect();
  float overflow = cr.height - vr.height;
  if (overflow <= 0) return 1;
  return Clamp01((vr.y - cr.y) / overflow);
}

void ScrollRect::SetVerticalNormalizedPosition(float t) {
  RectTransform* c = content.get();
  RectTransform* v = view();
  if (!c || !v) return;
  Rect cr = c->canvasRect(), vr = v->canvasRect();
  float overflow = cr.height - vr.height;
  if (overflow > 0) MoveContent({0, (vr.y - Clamp01(t) * overflow) - cr.y});
  Clamp();
  Notify();
}

float ScrollRect::horizontalNormalizedPosition() const {
  RectTransform* c = content.get();
  RectTransform* v = view();
  if (!c || !v) return 0;
  Rect cr = c->canvasRect(), vr = v->canvasRect();
  float overflow = cr.width - vr.width;
  if (overflow <= 0) return 0;
  return Clamp01((vr.x - cr.x) / overflow);
}

void ScrollRect::SetHorizontalNormalizedPosition(float t) {
  RectTransform* c = content.get();
  RectTransform* v = view();
  if (!c || !v) return;
  Rect cr = c->canvasRect(), vr = v->canvasRect();
  float overflow = cr.width - vr.width;
  if (overflow > 0) MoveContent({(vr.x - Clamp01(t) * overflow) - cr.x, 0});
  Clamp();
  Notify();
}

void ScrollRect::ScrollBy(Vec2 d) {
  MoveContent({horizontal ? d.x : 0, vertical ? d.y : 0});
  Clamp();
  Notify();
}

void ScrollRect::Notify() { onValueChanged.Invoke({horizontalNormalizedPosition(), verticalNormalizedPosition()}); }

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  RectTransform* c = content.get();
  if (!c) return;
  dragging_ = true;
  // From where the pointer went down, so the content stays under the finger.
  dragStartPointer = data.pressPosition;
  dragStartContent = c->anchoredPosition;
}

void ScrollRect::OnDrag(PointerEventData& data) {
  RectTransform* c = content.get();
  if (!c || !dragging_) return;
  // Back to where the drag began, then by the whole pointer movement, so rounding never drifts.
  c->anchoredPosition = dragStartContent;
  Vec2 moved = data.position - dragStartPointer;
  MoveContent({horizontal ? moved.x : 0, vertical ? moved.y : 0});
  Clamp();
  Notify();
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& data) {
  // A wheel turned away from the player (positive y) shows what is above, so the content moves
  // down; a tilt to the right (positive x) shows what is on the right.
  ScrollBy({-data.scrollDelta.x * scrollSensitivity, -data.scrollDelta.y * scrollSensitivity});
}

}  // namespace engine::ui
