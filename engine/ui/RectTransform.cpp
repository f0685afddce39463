#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {
namespace {
Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
}  // namespace

RectTransform* RectOf(const GameObject* obj) { return obj ? obj->GetComponent<RectTransform>() : nullptr; }

GameObject* CreateUiObject(std::string name, GameObject* parent) {
  GameObject* obj = GameObject::Create(std::move(name), parent);
  obj->AddComponent<RectTransform>();
  return obj;
}

Vec2 RectTransform::offsetMin() const { return anchoredPosition - Mul(sizeDelta, pivot); }

Vec2 RectTransform::offsetMax() const { return anchoredPosition + Mul(sizeDelta, Vec2{1, 1} - pivot); }

void RectTransform::SetOffsetMin(Vec2 value) {
  Vec2 shift = value - offsetMin();
  sizeDelta = sizeDelta - shift;
  anchoredPosition = anchoredPosition + Mul(shift, Vec2{1, 1} - pivot);
}

void RectTransform::SetOffsetMax(Vec2 value) {
  Vec2 shift = value - offsetMax();
  sizeDelta = sizeDelta + shift;
  anchoredPosition = anchoredPosition + Mul(shift, pivot);
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  anchoredPosition = {0, 0};
  sizeDelta = {0, 0};
}

RectTransform* RectTransform::parentRect() const {
  GameObject* p = gameObject()->parent();
  return p ? p->GetComponent<RectTransform>() : nullptr;
}

bool RectTransform::isCanvasRoot() const {
  auto* c = gameObject()->GetComponent<Canvas>();
  return c && c->isRootCanvas();
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float value) {
  RectTransform* p = parentRect();
  Vec2 parentSize = p ? p->size() : Canvas::kReferenceSize;
  if (axis == 0)
    sizeDelta.x = value - parentSize.x * (anchorMax.x - anchorMin.x);
  else
    sizeDelta.y = value - parentSize.y * (anchorMax.y - anchorMin.y);
}

RectTransform::Placement RectTransform::Place() const {
  // The chain of rect transforms from this element up to the first object without one.
  std::vector<const RectTransform*> chain;
  const GameObject* g = gameObject();
  for (; g; g = g->parent()) {
    auto* rt = g->GetComponent<RectTransform>();
    if (!rt) break;
    chain.push_back(rt);
  }
  // The root canvas is the topmost element of the chain carrying a Canvas, unless a Canvas
  // sits above the chain (then the chain hangs under a non-UI object inside that canvas).
  bool canvasAbove = false;
  for (; g && !canvasAbove; g = g->parent()) canvasAbove = g->GetComponent<Canvas>() != nullptr;
  int top = static_cast<int>(chain.size()) - 1;
  if (!canvasAbove)
    for (int i = top; i >= 0; --i)
      if (chain[i]->gameObject()->GetComponent<Canvas>()) {
        top = i;
        break;
      }

  Placement at;
  // What the topmost element is placed in: the reference canvas.
  Rect parentRect = Canvas::ReferenceRect();
  CanvasMap parentMap;
  for (int i = top; i >= 0; --i) {
    const RectTransform& rt = *chain[i];
    bool root = i == top && !canvasAbove && rt.gameObject()->GetComponent<Canvas>();
    Vec2 parentSize{parentRect.width, parentRect.height};
    if (root) {
      // A root canvas is scaled to the window by the backend, never by its own transform.
      at.size = Canvas::kReferenceSize;
      at.pivotInParent = Mul(rt.pivot, Canvas::kReferenceSize);
      at.map = {at.pivotInParent, {1, 1}};
    } else {
      at.size = Mul(parentSize, rt.anchorMax - rt.anchorMin) + rt.sizeDelta;
      Vec2 anchorRef = rt.anchorMin + Mul(rt.anchorMax - rt.anchorMin, rt.pivot);
      at.pivotInParent = Vec2{parentRect.x, parentRect.y} + Mul(parentSize, anchorRef) + rt.anchoredPosition;
      Vec3 s = rt.transform().localScale;
      at.map = {parentMap.Apply(at.pivotInParent), {parentMap.scale.x * s.x, parentMap.scale.y * s.y}};
    }
    parentRect = {-rt.pivot.x * at.size.x, -rt.pivot.y * at.size.y, at.size.x, at.size.y};
    parentMap = at.map;
  }
  return at;
}

Vec2 RectTransform::size() const { return Place().size; }

Rect RectTransform::rect() const {
  Vec2 s = size();
  return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Vec2 RectTransform::pivotInParent() const { return Place().pivotInParent; }

CanvasMap RectTransform::canvasMap() const { return Place().map; }

Rect RectTransform::canvasRect() const {
  Placement at = Place();
  CanvasMap m = at.map;
  Rect r{-pivot.x * at.size.x, -pivot.y * at.size.y, at.size.x, at.size.y};
  // A negative size is an empty element, not a mirrored one.
  r.width = std::max(r.width, 0.0f);
  r.height = std::max(r.height, 0.0f);
  Vec2 a = m.Apply({r.x, r.y});
  Vec2 b = m.Apply({r.x + r.width, r.y + r.height});
  float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0};
}

Vec2 RectTransform::canvasPivot() const { return canvasMap().Apply({0, 0}); }

}  // namespace engine::ui
