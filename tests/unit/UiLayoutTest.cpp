/*
 * Checks where the horizontal and vertical layout groups put their children, by comparing each
 * child's canvas rectangle with figures worked out by hand. A test builds a group under the
 * fixture's canvas, fills it through the Children helper, and then either calls LayoutNow for an
 * immediate pass or runs a frame so that the group lays itself out. Rectangles have their origin
 * at the lower left with y pointing up, so the first row of a column has the largest y. The cases
 * move from one row, through forced expansion and skipped children, to nested groups with a size
 * fitter.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "UiTestSupport.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/VerticalLayoutGroup.h"

using namespace engine;
using namespace engine::ui;

namespace {

using pqtest::Box;

// Compares within a thousandth of a unit, since positions come out of float arithmetic; `what`
// names the case in a failure, which matters when the call sits in a loop.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

class UiLayoutTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    canvas = CreateCanvas("Canvas");
  }
  // Children of the given sizes, each with its own pivot to show that pivots do not matter.
  std::vector<RectTransform*> Children(GameObject* group, std::vector<Vec2> sizes) {
    std::vector<RectTransform*> out;
    const Vec2 pivots[] = {{0.5f, 0.5f}, {0, 1}, {1, 0}};
    for (size_t i = 0; i < sizes.size(); ++i) {
      auto* rt = RectOf(CreateUiObject("Child" + std::to_string(i), group));
      rt->sizeDelta = sizes[i];
      rt->pivot = pivots[i % 3];
      out.push_back(rt);
    }
    return out;
  }
  GameObject* canvas = nullptr;
};

// One alignment with the canvas rectangles of the three children, in sibling order.
struct AlignCase {
  TextAnchor alignment;
  Rect expected[3];
};

// Upper left starts at x = 10, and the first child's y is 200 - 30 - 50 = 120. The row takes 100 +
// 80 + 50 + 2 × 5 = 240 of the 470 inside the padding, so 230 is left over: centring adds half of
// it (10 + 115 = 125) and right alignment adds all of it (240). Vertically each child is aligned
// by itself inside the band from 40 to 170.
TEST_F(UiLayoutTest, HorizontalRowWithPaddingSpacingAndAlignment) {
  // Group 500 × 200 at the origin; padding left 10, right 20, top 30, bottom 40; spacing 5.
  const AlignCase cases[] = {
      {TextAnchor::UpperLeft, {{10, 120, 100, 50}, {115, 110, 80, 60}, {200, 130, 50, 40}}},
      {TextAnchor::MiddleCenter, {{125, 80, 100, 50}, {230, 75, 80, 60}, {315, 85, 50, 40}}},
      {TextAnchor::LowerRight, {{240, 40, 100, 50}, {345, 40, 80, 60}, {430, 40, 50, 40}}},
  };
  for (const AlignCase& c : cases) {
    GameObject* g = Box("Row", canvas, {0, 0, 500, 200});
    auto* row = g->AddComponent<HorizontalLayoutGroup>();
    row->padding = {10, 20, 30, 40};
    row->spacing = 5;
    row->childAlignment = c.alignment;
    // With expansion on, the leftover width would go into the slots and the alignment would have
    // nothing to distribute.
    row->childForceExpandWidth = row->childForceExpandHeight = false;
    auto kids = Children(g, {{100, 50}, {80, 60}, {50, 40}});
    row->LayoutNow();
    for (int i = 0; i < 3; ++i)
      ExpectRect(kids[i]->canvasRect(), c.expected[i],
                 "alignment " + std::to_string(int(c.alignment)) + " child " + std::to_string(i));
    // The next case builds its row on the same spot, so the finished one is switched off.
    g->SetActive(false);
  }
}

// The free width is 330 - 3 × 50 - 2 × 15 = 150, which is 50 for each child. Slots are therefore
// 100 wide and start at 0, 115 and 230, whether the children fill them or not.
TEST_F(UiLayoutTest, ForceExpandGrowsControlledChildrenOrWidensTheirSlots) {
  GameObject* g = Box("Row", canvas, {0, 0, 330, 200});
  auto* row = g->AddComponent<HorizontalLayoutGroup>();
  row->spacing = 15;
  auto kids = Children(g, {{50, 20}, {50, 20}, {50, 20}});
  // Not controlled: sizes kept, the free 150 widens each slot by 50.
  row->LayoutNow();
  ExpectRect(kids[0]->canvasRect(), {0, 180, 50, 20}, "slot 0");
  ExpectRect(kids[1]->canvasRect(), {115, 180, 50, 20}, "slot 1");
  ExpectRect(kids[2]->canvasRect(), {230, 180, 50, 20}, "slot 2");

  // Controlled: the children share the free space and fill the height.
  row->childControlWidth = row->childControlHeight = true;
  // A controlled child takes its width from its layout figures and not from sizeDelta. The
  // preferred 50 plus a 50 share of the free space gives the expected 100.
  for (auto* k : kids) k->gameObject()->AddComponent<LayoutElement>()->preferredWidth = 50;
  row->LayoutNow();
  ExpectRect(kids[0]->canvasRect(), {0, 0, 100, 200}, "grown 0");
  ExpectRect(kids[1]->canvasRect(), {115, 0, 100, 200}, "grown 1");
  ExpectRect(kids[2]->canvasRect(), {230, 0, 100, 200}, "grown 2");
}

// The column's top edge is at 700. Less the padding of 20, the first row spans 580 to 680, the
// second 520 to 570 and the third 430 to 510. The width is 300 - 10 - 10 = 280.
TEST_F(UiLayoutTest, VerticalColumnSkipsInactiveAndIgnoredChildrenAndRunsEachFrame) {
  GameObject* g = Box("Column", canvas, {100, 100, 300, 600});
  auto* col = g->AddComponent<VerticalLayoutGroup>();
  col->padding = {10, 10, 20, 0};
  col->spacing = 10;
  col->childControlWidth = true;
  col->childForceExpandHeight = false;
  // The widths can be 0 because the column controls them; the heights are not controlled and are
  // taken from these sizes.
  auto kids = Children(g, {{0, 100}, {0, 50}, {0, 80}});
  GameObject* hidden = CreateUiObject("Hidden", g);
  hidden->SetActive(false);
  auto* badge = RectOf(CreateUiObject("Badge", g));
  badge->anchoredPosition = {7, 7};
  badge->gameObject()->AddComponent<LayoutElement>()->ignoreLayout = true;
  // Slots are measured from the unscaled size, so a row popping in from scale 0 does not make its
  // neighbours jump.
  kids[1]->gameObject()->transform.localScale = {0, 0, 1};  // mid-tween from scale 0

  Frames(1);  // LateUpdate lays it out
  ExpectRect(kids[0]->canvasRect(), {110, 580, 280, 100}, "first row under the top padding");
  EXPECT_FLOAT_EQ(kids[1]->canvasPivot().y, 570) << "a scaled-down child keeps its slot (pivot at its top)";
  ExpectRect(kids[2]->canvasRect(), {110, 430, 280, 80}, "third row after the second's slot");
  EXPECT_EQ(badge->anchoredPosition, (Vec2{7, 7})) << "ignored child untouched";
  EXPECT_FLOAT_EQ(col->preferredSize().y, 20 + 100 + 50 + 80 + 2 * 10);

  // Without the first row and its gap, the second spans 630 to 680 and the third 540 to 620, which
  // is 110 higher than before.
  kids[0]->gameObject()->SetActive(false);
  Frames(1);
  ExpectRect(kids[2]->canvasRect(), {110, 540, 280, 80}, "moves up once the first row is hidden");
}

// Sizes are needed from the inside out and positions from the outside in: the rows' preferred
// heights decide the column's height, the fitter applies it, and only then can the rows and their
// children be placed. One LayoutNow on the outer group has to do all of this.
TEST_F(UiLayoutTest, NestedGroupsAndFitterLayOutAtOnce) {
  GameObject* outer = Box("List", canvas, {0, 1000, 600, 0});
  auto* rt = RectOf(outer);
  // With the pivot on the top edge the fitted height grows downwards from y = 1000, so a height of
  // 220 puts the bottom at 780.
  rt->pivot = {0, 1};
  auto* col = outer->AddComponent<VerticalLayoutGroup>();
  col->childControlWidth = col->childControlHeight = true;
  col->childForceExpandHeight = false;
  col->spacing = 20;
  outer->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  for (int r = 0; r < 2; ++r) {
    GameObject* line = CreateUiObject("Line" + std::to_string(r), outer);
    auto* row = line->AddComponent<HorizontalLayoutGroup>();
    row->padding = {0, 0, 5, 5};
    row->childForceExpandWidth = false;
    Children(line, {{100, 90}, {100, 70}});
  }
  col->LayoutNow();  // no frame needed
  EXPECT_FLOAT_EQ(rt->canvasRect().height, 2 * 100 + 20) << "fitted: two lines of 90 + padding 10, one gap";
  GameObject* second = outer->GetChild(1);
  // The second line lies below the first line's 100 and the gap of 20, from 880 down to 780. Its
  // second child starts after the first child's 100 and ends 5 below the top: 880 - 5 - 70 = 805.
  ExpectRect(RectOf(second)->canvasRect(), {0, 780, 600, 100}, "second line");
  ExpectRect(RectOf(second->GetChild(1))->canvasRect(), {100, 805, 100, 70}, "inner row placed too");
}

}  // namespace
