// Image: draws a sprite (or a plain colour when it has none) over its rectangle.
// Sliced images keep the sprite's border unscaled; filled images show only a part of the
// sprite (fillAmount 0..1) along the fill method, starting at fillOrigin:
//   Horizontal  0 left, 1 right        Vertical  0 bottom, 1 top
//   Radial360   0 bottom, 1 right, 2 top, 3 left (turning clockwise unless fillClockwise is false)
// The fill changes only what is drawn; the whole rectangle still takes pointer events.
#pragma once

#include <memory>

#include "engine/Sprite.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };

  std::shared_ptr<Sprite> sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);

  // Sizes the rectangle to the sprite's natural size (canvas units).
  void SetNativeSize();
  // Where the sprite is drawn within the element's canvas rectangle: the whole rectangle, or
  // with preserveAspect the largest centred part with the sprite's proportions.
  Rect drawRect() const;

  void Describe(nlohmann::json& out) const override;

 private:
  float fillAmount_ = 1;
};

}  // namespace engine::ui
