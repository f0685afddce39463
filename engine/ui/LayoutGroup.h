// LayoutGroup: places the active children of its object in a row (HorizontalLayoutGroup) or a
// column (VerticalLayoutGroup), inside the group's rectangle less the padding, with `spacing`
// between neighbours. It runs every frame in LateUpdate, and at once with LayoutNow().
//
// Along the row or column:
//   - a child's size is its preferred size when the group controls that size
//     (childControlWidth/Height), else its current size, left untouched;
//   - with childForceExpand the free space is shared out equally: controlled children grow,
//     uncontrolled children get an equally wider slot and sit in it by childAlignment;
//   - without it the children keep their sizes and the whole run is placed by childAlignment.
// Across: a controlled child fills the space (force expand) or takes its preferred size; an
// uncontrolled child keeps its size; each is placed by childAlignment.
// Preferred size of a child: its LayoutElement's, else its own layout group's preferredSize(),
// else its current size. The group anchors children at its upper-left corner (it owns their
// anchors and position), ignores their scale (a child tweened from scale 0 keeps its slot),
// and leaves out children with LayoutElement.ignoreLayout. A ContentSizeFitter on the group's
// object is applied before the children are placed.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/TextAnchor.h"

namespace engine::ui {

class RectTransform;

struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
 public:
  RectOffset padding;
  float spacing = 0;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = false;
  bool childControlHeight = false;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;

  bool isVertical() const { return vertical_; }
  // Places the children now, then lets the layout groups below place theirs.
  void LayoutNow();
  // Padding plus the children's sizes (and spacing) along the run; padding plus the largest
  // child across it.
  Vec2 preferredSize() const;

  // The size a layout would give `child` when left to itself, per the rules above.
  static Vec2 PreferredSizeOf(const RectTransform& child);

 protected:
  explicit LayoutGroup(bool vertical) : vertical_(vertical) {}
  // Groups further down run their own LateUpdate after this one (tree order), so each
  // frame's pass places only this group's children.
  void LateUpdate(const Time&) override { LayoutSelf(); }

 private:
  void LayoutSelf();
  void Arrange();
  bool vertical_;
};

}  // namespace engine::ui
