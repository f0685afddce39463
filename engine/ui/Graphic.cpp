/*
 * Answers the geometry questions shared by drawn elements: where they lie, how opaque they are and
 * what clips them. Nothing is stored; each answer is computed from the RectTransform and the
 * parents at the time of the call. ContainsPoint combines the element's rectangle with its
 * clipping for the hit test.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

void Graphic::Awake() {
  if (!gameObject()->GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}

RectTransform* Graphic::rectTransform() const { return gameObject()->GetComponent<RectTransform>(); }

Rect Graphic::canvasRect() const {
  RectTransform* rt = rectTransform();
  return rt ? rt->canvasRect() : Rect{};
}

Canvas* Graphic::canvas() const { return Canvas::RootOf(*gameObject()); }

float Graphic::effectiveAlpha() const { return color.a * CanvasGroup::AlphaOf(*gameObject()); }

std::optional<Rect> Graphic::clipRect() const {
  std::optional<Rect> clip;
  // The walk starts at the graphic's own object, so a mask there clips it as well.
  for (const GameObject* g = gameObject(); g; g = g->parent()) {
    auto* mask = g->GetComponent<RectMask2D>();
    if (!mask || !mask->enabled()) continue;
    RectTransform* rt = g->GetComponent<RectTransform>();
    if (!rt) continue;
    Rect r = rt->canvasRect();
    if (!clip) {
      clip = r;
      continue;
    }
    float x0 = std::max(clip->x, r.x), y0 = std::max(clip->y, r.y);
    float x1 = std::min(clip->x + clip->width, r.x + r.width);
    float y1 = std::min(clip->y + clip->height, r.y + r.height);
    // Masks that do not meet give size 0, not a negative one: x ranges 0..100 and 150..250 yield x
    // 150, width 0. The result still holds a value, which differs from no clipping at all.
    clip = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  return clip;
}

bool Graphic::ContainsPoint(Vec2 p) const {
  RectTransform* rt = rectTransform();
  if (!rt || !rt->canvasRect().Contains(p)) return false;
  auto clip = clipRect();
  return !clip || clip->Contains(p);
}

}  // namespace engine::ui
