/*
 * Builds tweens that reach UI components only through handles. Access turns a component into a
 * getter and setter pair, which the fades and the anchored move hand to the general tween builders
 * with the component's object and the target value. TweenType instead passes one callback that
 * writes the text shown so far. A null component goes on as a null owner without callbacks, so it
 * is not dereferenced here.
 */
#include "engine/ui/UiTweens.h"

#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::ui {
namespace {

// Getter and setter over a component that may be destroyed before its object.
template <class C, class V, class Get, class Set>
std::pair<std::function<V()>, std::function<void(V)>> Access(C* c, Get get, Set set) {
  Handle<C> h = MakeHandle(c);
  // A destroyed component reads as V{}, an alpha of 0 for the fades, and writes to it are dropped.
  return {[h, get]() -> V { return h.alive() ? get(*h.get()) : V{}; },
          [h, set](V v) {
            if (h.alive()) set(*h.get(), v);
          }};
}

}  // namespace

TweenPtr TweenFade(Graphic* graphic, float toAlpha, float duration) {
  if (!graphic) return TweenFloat(nullptr, 0, 0, duration, nullptr);
  auto [get, set] = Access<Graphic, float>(
      graphic, [](Graphic& g) { return g.alpha(); }, [](Graphic& g, float a) { g.SetAlpha(a); });
  return TweenFloat(graphic->gameObject(), get, set, toAlpha, duration);
}

TweenPtr TweenFade(CanvasGroup* group, float toAlpha, float duration) {
  if (!group) return TweenFloat(nullptr, 0, 0, duration, nullptr);
  auto [get, set] = Access<CanvasGroup, float>(
      group, [](CanvasGroup& g) { return g.alpha; }, [](CanvasGroup& g, float a) { g.SetAlpha(a); });
  return TweenFloat(group->gameObject(), get, set, toAlpha, duration);
}

TweenPtr TweenAnchorPos(RectTransform* rect, Vec2 to, float duration) {
  if (!rect) return TweenVec2(nullptr, Vec2{}, Vec2{}, duration, nullptr);
  auto [get, set] = Access<RectTransform, Vec2>(
      rect, [](RectTransform& r) { return r.anchoredPosition; },
      [](RectTransform& r, Vec2 p) { r.anchoredPosition = p; });
  return TweenVec2(rect->gameObject(), get, set, to, duration);
}

TweenPtr TweenType(Text* label, std::string text, float duration) {
  if (!label) return TweenText(nullptr, std::move(text), duration, nullptr);
  // Captured by value, so the callback can outlive this call and the label.
  Handle<Text> h = MakeHandle(label);
  return TweenText(label->gameObject(), std::move(text), duration, [h](const std::string& shown) {
    if (h.alive()) h.get()->text = shown;
  });
}

}  // namespace engine::ui
