// Slider: a value between minValue and maxValue that the player sets by pressing or dragging
// along the slider. The pointer's place along the track (the parent of the handle, else the
// parent of the fill, else the slider itself) gives the value. The fill rectangle is
// stretched from the track's start to the value and the handle anchored at it.
// SetValue notifies onValueChanged only when the value changes. A switch (toggleOnPress, on a
// slider of whole numbers) flips between its two ends on a press wherever it is pressed, as a
// player expects of an on/off switch; a drag after the press still follows the pointer.
#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class RectTransform;

class Slider : public Component, public IPointerDownHandler, public IDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  bool toggleOnPress = false;
  Direction direction = Direction::LeftToRight;
  Handle<RectTransform> fillRect;
  Handle<RectTransform> handleRect;
  UiEvent<float> onValueChanged;

  // The value, kept within the current range (and whole when wholeNumbers is set).
  float value() const { return Constrain(value_); }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  // The value as a fraction 0..1 of the range.
  float normalizedValue() const;
  void SetNormalizedValue(float t);

  bool IsInteractable() const;
  // Places the fill and the handle for the current value.
  void UpdateVisuals();

  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void Describe(nlohmann::json& out) const override;

 protected:
  void OnEnable() override { UpdateVisuals(); }

 private:
  float Constrain(float v) const;
  void SetFromPointer(Vec2 canvasPoint);
  RectTransform* track() const;
  float value_ = 0;
};

}  // namespace engine::ui
