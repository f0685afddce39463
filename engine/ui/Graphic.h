// Graphic: the base of everything a canvas draws (images, texts). It carries the colour and
// whether the element is a raycast target, i.e. takes pointer events and stops them from
// reaching what is drawn beneath it. A Graphic needs a RectTransform on its object; one is
// added when the Graphic is created (Awake) if the object has none.
#pragma once

#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine::ui {

class Canvas;
class RectTransform;

class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycastTarget = true;

  float alpha() const { return color.a; }
  void SetAlpha(float a) { color.a = a; }

  RectTransform* rectTransform() const;
  // The element's rectangle in canvas units (empty when it has no RectTransform).
  Rect canvasRect() const;
  // The root canvas it is drawn on, or nullptr.
  Canvas* canvas() const;
  // Colour alpha times the alpha of the canvas groups above it.
  float effectiveAlpha() const;
  // The rectangle it is clipped to by RectMask2D components above it (canvas units), if any.
  std::optional<Rect> clipRect() const;
  // True when the point (canvas units) falls on this element and inside its clipping.
  // Enabled state, activity and canvas groups are checked by the hit test, not here.
  virtual bool ContainsPoint(Vec2 canvasPoint) const;

 protected:
  void Awake() override;
};

}  // namespace engine::ui
