/*
 * Checks how anchors, pivot, offsets and scale turn into a rectangle on the canvas. The fixture
 * sets up one parent with known edges, from (100, 200) to (500, 500), and the tests hang children
 * on it and compare canvasRect with figures worked out by hand. Further cases cover the root
 * canvas, sizes that come out negative, the rectangle a graphic gets by default, and the area an
 * image draws when it keeps its sprite's aspect.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

using namespace engine;
using namespace engine::ui;

namespace {

void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

class UiRectTransformTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    canvas = CreateCanvas("Canvas");
    // The parent of every case: lower-left corner at (100, 200), 400 × 300.
    parent = CreateUiObject("Parent", canvas);
    auto* rt = RectOf(parent);
    // Both anchors at the canvas's lower-left corner and a pivot of 0 make the position and size
    // below read directly as canvas units.
    rt->SetAnchors({0, 0}, {0, 0});
    rt->pivot = {0, 0};
    rt->anchoredPosition = {100, 200};
    rt->sizeDelta = {400, 300};
  }
  GameObject* canvas = nullptr;
  GameObject* parent = nullptr;
};

// A size is the span between the anchors plus sizeDelta. The pivot lands at its own fraction of
// that span plus anchoredPosition, and scale then works about the pivot. For the upper-right case
// the pivot is at (500 - 10, 500 - 20) = (490, 480), and a 50 × 60 box with pivot 1 starts at
// (440, 420).
struct RectCase {
  const char* name;
  Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  Vec2 scale;
  Rect expected;  // canvas units
};

// The stretch less 20 shows the parts together: the width is 400 - 20 = 380, the pivot is at (300,
// 350 + 10), and the corner is (300 - 190, 360 - 40) = (110, 320).
TEST_F(UiRectTransformTest, AnchorsPivotAndScalePlaceTheElement) {
  const RectCase cases[] = {
      {"lower-left corner, pivot 0", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {50, 60}, {1, 1}, {110, 220, 50, 60}},
      {"upper-right corner, pivot 1", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {50, 60}, {1, 1}, {440, 420, 50, 60}},
      {"upper-left corner, pivot 0.5", {0, 1}, {0, 1}, {0.5f, 0.5f}, {25, -30}, {50, 60}, {1, 1}, {100, 440, 50, 60}},
      {"lower-right corner, pivot (0, 1)", {1, 0}, {1, 0}, {0, 1}, {0, 0}, {50, 60}, {1, 1}, {500, 140, 50, 60}},
      {"centre, pivot 0.5", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, {1, 1}, {250, 300, 100, 100}},
      {"full stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {1, 1}, {100, 200, 400, 300}},
      {"horizontal stretch less 20",
       {0, 0.5f},
       {1, 0.5f},
       {0.5f, 0.5f},
       {0, 10},
       {-20, 80},
       {1, 1},
       {110, 320, 380, 80}},
      {"vertical stretch, pivot 0", {0.5f, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {40, 0}, {1, 1}, {300, 200, 40, 300}},
      {"scale 2 about a centre pivot",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 100},
       {2, 2},
       {200, 250, 200, 200}},
      {"scale (2, 0.5) about pivot 0",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {0, 0},
       {100, 100},
       {2, 0.5f},
       {300, 350, 200, 50}},
      {"scale 2 about pivot 1", {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 1}, {0, 0}, {100, 100}, {2, 2}, {100, 150, 200, 200}},
      {"scale 0 collapses to the pivot",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 100},
       {0, 0},
       {300, 350, 0, 0}},
  };
  // The children pile up under the same parent, which does no harm because no layout group moves
  // them.
  for (const RectCase& c : cases) {
    GameObject* child = CreateUiObject(c.name, parent);
    auto* rt = RectOf(child);
    rt->SetAnchors(c.anchorMin, c.anchorMax);
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.anchoredPosition;
    rt->sizeDelta = c.sizeDelta;
    child->transform.localScale = {c.scale.x, c.scale.y, 1};
    ExpectRect(rt->canvasRect(), c.expected, c.name);
  }
}

// The edges are the parent's edges plus the offsets: left 110, bottom 220, right 500 - 30 = 470,
// top 500 - 40 = 460, which gives 360 × 240.
TEST_F(UiRectTransformTest, OffsetsSetTheCornersRelativeToTheAnchors) {
  GameObject* child = CreateUiObject("Inset", parent);
  auto* rt = RectOf(child);
  rt->SetAnchors({0, 0}, {1, 1});
  // An off-centre pivot makes the setters adjust position and size together. For the offsets below
  // sizeDelta is (-40, -60), so the position has to be (10 - 0.25 × 40, 20 - 0.75 × 60) = (0,
  // -25). With a pivot of 0 a mistake in that share would not show.
  rt->pivot = {0.25f, 0.75f};
  rt->SetOffsetMin({10, 20});
  rt->SetOffsetMax({-30, -40});
  EXPECT_EQ(rt->offsetMin(), (Vec2{10, 20}));
  EXPECT_EQ(rt->offsetMax(), (Vec2{-30, -40}));
  ExpectRect(rt->canvasRect(), {110, 220, 360, 240}, "inset by its offsets");
  // Moving one corner leaves the other where it was.
  rt->SetOffsetMax({0, -153});
  EXPECT_EQ(rt->offsetMin(), (Vec2{10, 20}));
  ExpectRect(rt->canvasRect(), {110, 220, 390, 127}, "upper-right corner moved");
}

TEST_F(UiRectTransformTest, ParentScaleCarriesToChildren) {
  parent->transform.localScale = {0.5f, 0.5f, 1};
  ExpectRect(RectOf(parent)->canvasRect(), {100, 200, 200, 150}, "parent scaled about its lower-left pivot");
  GameObject* fill = CreateUiObject("Fill", parent);
  RectOf(fill)->Stretch();
  ExpectRect(RectOf(fill)->canvasRect(), {100, 200, 200, 150}, "stretched child follows");
  GameObject* corner = CreateUiObject("Corner", parent);
  auto* rt = RectOf(corner);
  rt->SetAnchors({1, 1}, {1, 1});
  rt->sizeDelta = {50, 50};
  ExpectRect(rt->canvasRect(), {287.5f, 337.5f, 25, 25}, "child at the scaled parent's corner");
}

// The root's position, size and scale are all given odd values, and its rectangle must still be
// the full 1080 × 1920, because everything below is measured from it.
TEST_F(UiRectTransformTest, RootCanvasCoversTheReferenceCanvas) {
  auto* rt = RectOf(canvas);
  // Whatever the root's own placement says, it is the whole canvas.
  rt->anchoredPosition = {300, 300};
  rt->sizeDelta = {10, 10};
  canvas->transform.localScale = {3, 3, 1};
  ExpectRect(rt->canvasRect(), {0, 0, 1080, 1920}, "root canvas");
  GameObject* panel = CreateUiObject("FullScreen", canvas);
  RectOf(panel)->Stretch();
  ExpectRect(RectOf(panel)->canvasRect(), {0, 0, 1080, 1920}, "stretched panel on the canvas");

  // SetSizeWithCurrentAnchors on a stretched element keeps its anchors.
  GameObject* bar = CreateUiObject("Bar", canvas);
  auto* brt = RectOf(bar);
  brt->SetAnchors({0, 1}, {1, 1});
  brt->pivot = {0.5f, 1};
  // Axis 0 is the width and axis 1 the height. The anchors span the full 1080, so a width of 540
  // means a sizeDelta of -540; vertically they coincide, so sizeDelta is the height itself.
  brt->SetSizeWithCurrentAnchors(0, 540);
  brt->SetSizeWithCurrentAnchors(1, 200);
  ExpectRect(brt->canvasRect(), {270, 1720, 540, 200}, "top bar half the width");
}

TEST_F(UiRectTransformTest, NegativeSizeIsEmptyAndAGraphicGetsARectTransform) {
  GameObject* child = CreateUiObject("Shrunk", parent);
  auto* rt = RectOf(child);
  rt->Stretch();
  // The width would be 400 - 500 = -100. It is reported as 0, and the rectangle contains no point
  // beside its pivot.
  rt->sizeDelta = {-500, -10};
  EXPECT_EQ(rt->canvasRect().width, 0);
  EXPECT_FALSE(rt->canvasRect().Contains(rt->canvasPivot() + Vec2{1, 0}));

  GameObject* plain = GameObject::Create("Plain", parent);
  // The object was made without any UI part, so the RectTransform has to come with the graphic.
  plain->AddComponent<Image>();
  ASSERT_NE(RectOf(plain), nullptr);
  ExpectRect(RectOf(plain)->canvasRect(), {250, 300, 100, 100}, "default element centred in its parent");
}

// A sprite of 200 × 100 has a ratio of 2, so a width of 400 allows a height of 200 and leaves 50
// above and below. At 50 × 100 the height of 300 is the limit, the width is 150, and 125 stays
// free on each side.
TEST_F(UiRectTransformTest, PreservedAspectFitsTheSpriteInsideTheRectangle) {
  GameObject* icon = CreateUiObject("Icon", parent);
  RectOf(icon)->Stretch();  // 400 × 300 at (100, 200)
  auto* image = icon->AddComponent<Image>();
  image->sprite = std::make_shared<Sprite>();
  image->sprite->width = 200;
  image->sprite->height = 100;
  ExpectRect(image->drawRect(), {100, 200, 400, 300}, "stretched without preserveAspect");
  image->preserveAspect = true;
  ExpectRect(image->drawRect(), {100, 250, 400, 200}, "wide sprite: full width, centred vertically");
  image->sprite->width = 50;
  ExpectRect(image->drawRect(), {225, 200, 150, 300}, "tall sprite: full height, centred horizontally");
  // With the stretch anchors kept, a size of 50 × 100 in a parent of 400 × 300 is a sizeDelta of
  // (-350, -200).
  image->SetNativeSize();
  ExpectRect(RectOf(icon)->canvasRect(), {275, 300, 50, 100}, "native size keeps the stretch anchors");
}

}  // namespace
