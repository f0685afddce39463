/*
 * Walks the draw list once, bottom first, to collect the visible texts and buttons with the layer
 * each belongs to, then compares them pairwise. Clipping and overflow are judged during the walk,
 * as they concern one text alone; overlaps have to wait until everything is collected. The layer
 * counter rises at each graphic that hides the canvas, and elements are compared within one layer.
 */
#include "engine/ui/LayoutCheck.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::ui {
namespace {

// The part of `a` inside `b`; width or height 0 or less when they do not meet.
Rect Intersection(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The shared area must exceed the slack in both directions: an overlap 50 wide but 2 high does not
// count.
bool Meets(const Rect& a, const Rect& b) {
  Rect i = Intersection(a, b);
  return i.width > kLayoutSlack && i.height > kLayoutSlack;
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x - kLayoutSlack && inner.y >= outer.y - kLayoutSlack &&
         inner.x + inner.width <= outer.x + outer.width + kLayoutSlack &&
         inner.y + inner.height <= outer.y + outer.height + kLayoutSlack;
}

// The reference rectangle is the inner one here, so a graphic that falls short of the canvas edge
// by up to the slack still covers it.
bool CoversCanvas(const Rect& r) { return Inside(Canvas::ReferenceRect(), r); }

Button* ShownButton(GameObject* g) {
  auto* b = g->GetComponent<Button>();
  return b && b->enabled() ? b : nullptr;
}

struct ShownText {
  const Text* text;
  Rect ink;
  int layer;
};
struct ShownButtonArea {
  GameObject* object;
  Rect rect;
  int layer;
};

std::string RectString(const Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.width, r.height);
  return buf;
}

}  // namespace

std::vector<LayoutProblem> CheckLayout(const InkMeasure& measure) {
  std::vector<LayoutProblem> problems;
  std::vector<ShownText> texts;
  std::vector<ShownButtonArea> buttons;
  std::map<GameObject*, bool> seenButtons;
  int layer = 0;
  for (const Graphic* g : DrawList()) {
    float alpha = g->effectiveAlpha();
    // Half of one step in 255, about 0.002.
    if (alpha <= 0.5f / 255) continue;  // the renderer skips it too
    Rect rect = g->canvasRect();
    // Raised before this graphic's own button or text is recorded, so the covering graphic belongs
    // to the layer it starts.
    if (alpha >= kHidingAlpha && CoversCanvas(rect)) ++layer;
    // The nearest button up the chain owns this graphic's area on the screen.
    for (GameObject* o = g->gameObject(); o; o = o->parent()) {
      if (!ShownButton(o)) continue;
      // A button is recorded once, with the layer of its first visible graphic. The mark is set
      // even if its area is then rejected, so later graphics do not try again.
      if (!seenButtons[o]) {
        seenButtons[o] = true;
        auto* rt = o->GetComponent<RectTransform>();
        Rect area = rt ? rt->canvasRect() : Rect{};
        if (area.width > 0 && area.height > 0 && !CoversCanvas(area)) buttons.push_back({o, area, layer});
      }
      // Stops at the nearest button; one further up is recorded through graphics that have no
      // other button in between.
      break;
    }
    auto* text = dynamic_cast<const Text*>(g);
    if (!text || text->text.empty()) continue;
    std::optional<Rect> ink = measure(*text);
    // Nothing would be drawn, so there is nothing to compare.
    if (!ink) continue;
    std::string path = text->gameObject()->Path();
    if (auto clip = text->clipRect()) {
      Rect seen = Intersection(*ink, *clip);
      if (seen.width <= 0 || seen.height <= 0) continue;  // scrolled out of sight: not drawn at all
      if (!Inside(*ink, *clip)) problems.push_back({"clipped", path, text->text, *ink, *clip, ""});
      // From here on only the visible part counts: glyphs cut away by a mask are neither reported
      // again as overflow nor matched with other elements.
      ink = seen;
    }
    if (!Inside(*ink, rect)) problems.push_back({"overflow", path, text->text, *ink, rect, ""});
    texts.push_back({text, *ink, layer});
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    const ShownText& a = texts[i];
    // Starting after i reports a pair once, under the path of the text drawn first.
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const ShownText& b = texts[j];
      if (a.layer == b.layer && Meets(a.ink, b.ink))
        problems.push_back(
            {"overlap", a.text->gameObject()->Path(), a.text->text, a.ink, b.ink, b.text->gameObject()->Path()});
    }
    for (const ShownButtonArea& button : buttons) {
      GameObject* own = a.text->gameObject();
      // A text on the button's own object or anywhere below it is its label and may lie on it.
      if (button.layer != a.layer || own == button.object || own->IsChildOf(button.object)) continue;
      if (Meets(a.ink, button.rect))
        problems.push_back({"overButton", own->Path(), a.text->text, a.ink, button.rect, button.object->Path()});
    }
  }
  return problems;
}

std::string Describe(const LayoutProblem& p) {
  std::string line = p.kind + " " + p.path + " \"" + p.text + "\" ink" + RectString(p.ink);
  // An empty other marks a problem of one text alone, where bounds is its clipping or its own
  // rectangle; otherwise bounds belongs to the element named in other.
  if (p.other.empty()) return line + (p.kind == "clipped" ? " clip" : " rect") + RectString(p.bounds);
  return line + " over " + p.other + RectString(p.bounds);
}

}  // namespace engine::ui
