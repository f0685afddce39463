/*
 * Turns presses and drags into a value and shows that value through the anchors of the fill and
 * handle. Pointer input runs through SetFromPointer(), SetNormalizedValue() and SetValue(), which
 * constrains, redraws and then notifies. value_ is constrained again on each read, so a changed
 * range applies at once.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

// The bounds are sorted because std::clamp needs lo <= hi, and minValue may be the larger. NaN
// would pass through the clamp, so it becomes the lower bound.
float Slider::Constrain(float v) const {
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
  // Compares with the constrained old value: if value_ is 8 and maxValue has dropped to 5, setting
  // 5 does not notify.
  float before = value();
  value_ = Constrain(v);
  UpdateVisuals();
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
  value_ = Constrain(v);
  UpdateVisuals();
}

float Slider::normalizedValue() const {
  // Avoids dividing by zero on an empty range.
  if (maxValue == minValue) return 0;
  return Clamp01((value() - minValue) / (maxValue - minValue));
}

void Slider::SetNormalizedValue(float t) { SetValue(Lerp(minValue, maxValue, Clamp01(t))); }

bool Slider::IsInteractable() const { return interactable && CanvasGroup::InteractableOf(*gameObject()); }

RectTransform* Slider::track() const {
  for (RectTransform* part : {handleRect.get(), fillRect.get()})
    if (part)
      if (RectTransform* parent = part->parentRect()) return parent;
  return gameObject()->GetComponent<RectTransform>();
}

// At fraction 0.3 a reversed slider fills from 0.7 to 1, with its handle at 0.7.
void Slider::UpdateVisuals() {
  float t = normalizedValue();
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  int axis = horizontal ? 0 : 1;
  auto set = [axis](Vec2& v, float f) { (axis == 0 ? v.x : v.y) = f; };
  if (RectTransform* fill = fillRect.get()) {
    set(fill->anchorMin, reversed ? 1 - t : 0);
    set(fill->anchorMax, reversed ? 1 : t);
  }
  if (RectTransform* handle = handleRect.get()) {
    float at = reversed ? 1 - t : t;
    set(handle->anchorMin, at);
    set(handle->anchorMax, at);
  }
}

void Slider::SetFromPointer(Vec2 p) {
  RectTransform* rt = track();
  if (!rt) return;
  Rect r = rt->canvasRect();
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  float length = horizontal ? r.width : r.height;
  // A track without length leaves the value as it is. Otherwise, x 150 on a track from 100 to 300
  // gives 0.25, or 0.75 for RightToLeft.
  if (length <= 0) return;
  float t = horizontal ? (p.x - r.x) / length : (p.y - r.y) / length;
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& data) {
  if (!IsInteractable()) return;
  // Set before the toggle branch returns, so a drag that follows a toggle also starts with the
  // first movement.
  data.useDragThreshold = false;
  if (toggleOnPress && wholeNumbers) {
    SetValue(value() > minValue ? minValue : maxValue);
    return;
  }
  SetFromPointer(data.position);
}

void Slider::OnDrag(PointerEventData& data) {
  if (!IsInteractable()) return;
  SetFromPointer(data.position);
}

void Slider::Describe(nlohmann::json& out) const { out["value"] = value(); }

}  // namespace engine::ui
