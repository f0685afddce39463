/*
 * Holds an image's fill amount within 0..1 and fits its rectangle to the sprite, either by
 * resizing it or by computing a centred part for drawing.
 */
#include "engine/ui/Image.h"

#include <nlohmann/json.hpp>

#include "engine/ui/RectTransform.h"

namespace engine::ui {

void Image::SetFillAmount(float amount) { fillAmount_ = Clamp01(amount); }

void Image::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt || !sprite) return;
  rt->SetSizeWithCurrentAnchors(0, sprite->width);
  rt->SetSizeWithCurrentAnchors(1, sprite->height);
}

Rect Image::drawRect() const {
  Rect r = canvasRect();
  // Also keeps the divisions below from meeting a zero size.
  if (!preserveAspect || !sprite || sprite->width <= 0 || sprite->height <= 0 || r.width <= 0 || r.height <= 0)
    return r;
  float spriteAspect = sprite->width / sprite->height;
  // The rectangle is wider than the sprite, so height limits it: a square sprite in 200x100 is
  // drawn 100x100, moved right by 50.
  if (r.width / r.height > spriteAspect) {
    float w = r.height * spriteAspect;
    return {r.x + (r.width - w) * 0.5f, r.y, w, r.height};
  }
  float h = r.width / spriteAspect;
  return {r.x, r.y + (r.height - h) * 0.5f, r.width, h};
}

void Image::Describe(nlohmann::json& out) const {
  if (sprite) out["sprite"] = sprite->name;
  if (type == Type::Filled) out["fill"] = fillAmount_;
}

}  // namespace engine::ui
