/*
 * Measures and places the children of a row or column with one set of code, in which a flag picks
 * the main axis. Measuring recurses upwards from the leaves: preferredSize() asks
 * PreferredSizeOf() for each child, which asks a nested group's preferredSize() in turn. Placing
 * runs downwards, since a nested group can only divide its space once its parent has sized it.
 * Both go through LaidOutChildren(), so they agree on which children count.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {
namespace {

std::vector<RectTransform*> LaidOutChildren(const GameObject& obj) {
  std::vector<RectTransform*> out;
  for (GameObject* child : obj.GetChildren()) {
    if (!child->activeSelf() || child->IsDestroying()) continue;
    auto* rt = child->GetComponent<RectTransform>();
    if (!rt) continue;
    auto* le = child->GetComponent<LayoutElement>();
    if (le && le->enabled() && le->ignoreLayout) continue;
    out.push_back(rt);
  }
  return out;
}

LayoutGroup* GroupOn(const GameObject& obj) {
  auto* g = obj.GetComponent<LayoutGroup>();
  return g && g->enabled() ? g : nullptr;
}

// Returns a reference, so it serves for reading and for assigning; passing the negated flag gives
// the cross axis.
float& Along(Vec2& v, bool y) { return y ? v.y : v.x; }

// Lets the layout groups below `obj` place their children, outermost first.
void LayoutBelow(GameObject& obj) {
  // The search stops at a group, because its LayoutNow() carries on below it; objects without an
  // enabled group are searched through.
  for (GameObject* child : obj.GetChildren()) {
    if (!child->activeSelf() || child->IsDestroying()) continue;
    if (LayoutGroup* g = GroupOn(*child))
      g->LayoutNow();
    else
      LayoutBelow(*child);
  }
}

}  // namespace

// Later sources override earlier ones, and LayoutElement does so per axis: with only
// preferredWidth set, the height still comes from the nested group or the current size.
Vec2 LayoutGroup::PreferredSizeOf(const RectTransform& child) {
  Vec2 size = child.size();
  if (LayoutGroup* g = GroupOn(*child.gameObject())) size = g->preferredSize();
  if (auto* le = child.gameObject()->GetComponent<LayoutElement>(); le && le->enabled()) {
    if (le->preferredWidth >= 0) size.x = le->preferredWidth;
    if (le->preferredHeight >= 0) size.y = le->preferredHeight;
  }
  return size;
}

Vec2 LayoutGroup::preferredSize() const {
  bool controlMain = vertical_ ? childControlHeight : childControlWidth;
  bool controlCross = vertical_ ? childControlWidth : childControlHeight;
  auto children = LaidOutChildren(*gameObject());
  float run = 0, widest = 0;
  for (RectTransform* c : children) {
    Vec2 cur = c->size();
    Vec2 pref = (controlMain || controlCross) ? PreferredSizeOf(*c) : cur;
    run += Along(controlMain ? pref : cur, vertical_);
    widest = std::max(widest, Along(controlCross ? pref : cur, !vertical_));
  }
  // Without the check, size() - 1 would wrap around to a huge unsigned number for an empty group.
  if (children.size() > 1) run += spacing * static_cast<float>(children.size() - 1);
  Vec2 out;
  Along(out, vertical_) = run + (vertical_ ? padding.top + padding.bottom : padding.left + padding.right);
  Along(out, !vertical_) = widest + (vertical_ ? padding.left + padding.right : padding.top + padding.bottom);
  return out;
}

void LayoutGroup::LayoutNow() {
  LayoutSelf();
  LayoutBelow(*gameObject());
}

void LayoutGroup::LayoutSelf() {
  // The fitter must come first, because Arrange() reads the group's own size to find the free
  // space.
  if (auto* fitter = gameObject()->GetComponent<ContentSizeFitter>(); fitter && fitter->enabled()) fitter->FitNow();
  Arrange();
}

void LayoutGroup::Arrange() {
  RectTransform* own = gameObject()->GetComponent<RectTransform>();
  if (!own) return;
  auto children = LaidOutChildren(*gameObject());
  if (children.empty()) return;

  const bool v = vertical_;
  const bool controlMain = v ? childControlHeight : childControlWidth;
  const bool controlCross = v ? childControlWidth : childControlHeight;
  const bool forceMain = v ? childForceExpandHeight : childForceExpandWidth;
  const bool forceCross = v ? childForceExpandWidth : childForceExpandHeight;
  const float alignMain = v ? FractionFromTop(childAlignment) : HorizontalFraction(childAlignment);
  const float alignCross = v ? HorizontalFraction(childAlignment) : FractionFromTop(childAlignment);

  Vec2 inner = own->size() - Vec2{padding.left + padding.right, padding.top + padding.bottom};
  const float mainSpace = Along(inner, v), crossSpace = Along(inner, !v);

  struct Slot {
    RectTransform* rt;
    float main, cross;
  };
  // All sizes are gathered before any child is placed, since the free space depends on their
  // total.
  std::vector<Slot> slots;
  float run = spacing * static_cast<float>(children.size() - 1);
  for (RectTransform* c : children) {
    Vec2 cur = c->size();
    Vec2 pref = (controlMain || controlCross) ? PreferredSizeOf(*c) : cur;
    float main = Along(controlMain ? pref : cur, v);
    float cross = controlCross ? (forceCross ? crossSpace : Along(pref, !v)) : Along(cur, !v);
    slots.push_back({c, main, cross});
    run += main;
  }

  const float n = static_cast<float>(slots.size());
  float extra = mainSpace - run;
  float grow = 0, widen = 0, at = 0;
  // With 300 units of space, two children of 100 and spacing 20, run is 220 and extra 80, so each
  // child grows, or its slot widens, by 40. An overfull run has a negative extra and takes the
  // else branch even under force expand: -40 at a fraction of 0.5 starts at -20, overflowing
  // equally at both ends.
  if (forceMain && extra > 0) {
    (controlMain ? grow : widen) = extra / n;
  } else {
    at = extra * alignMain;
  }

  for (Slot& s : slots) {
    float main = s.main + grow;
    float slot = main + widen;
    float mainPos = at + (slot - main) * alignMain;
    float crossPos = (crossSpace - s.cross) * alignCross;
    // Distances from the group's upper-left corner: x to the right, y downwards.
    float left = padding.left + (v ? crossPos : mainPos);
    float top = padding.top + (v ? mainPos : crossPos);
    float w = v ? s.cross : main;
    float h = v ? main : s.cross;
    RectTransform& c = *s.rt;
    // With both anchors on one point, sizeDelta is the size itself. Canvas y points up, hence the
    // minus: top 10, height 40 and pivot y 0.5 give -30.
    c.anchorMin = c.anchorMax = {0, 1};
    c.sizeDelta = {w, h};
    c.anchoredPosition = {left + c.pivot.x * w, -(top + (1 - c.pivot.y) * h)};
    at += slot + spacing;
  }
}

}  // namespace engine::ui
