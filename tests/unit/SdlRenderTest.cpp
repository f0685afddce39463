// The software drawing of a frame, checked pixel by pixel: colours at rectangles, sibling
// order, canvas-group alpha, fills, sliced borders, rotation and scale, masks, texts, world
// sprites under the UI, and letterbox bars.
#include <gtest/gtest.h>

#include "SdlTestSupport.h"
#include "UiTestSupport.h"
#include "engine/Camera.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;
using pqtest::Box;
using pqtest::IsRgb;

// Channels run from 0 to 1; a channel of 1 is read back as 255.
constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

// Tests build elements on the shared canvas, draw a frame and read colours back. At takes canvas
// units with y growing upwards from the bottom-left corner; Pixel takes output pixels counted from
// the top left.
class SdlRender : public pqtest::SdlFrameTest {
 protected:
  // The base class goes first, since the canvas is made in the engine it sets up.
  void SetUp() override {
    SdlFrameTest::SetUp();
    canvas = ui::CreateCanvas("Canvas");
  }
  // An Image without a sprite paints its rectangle in its plain colour. The rectangle is relative
  // to the parent, and the image is returned so that a test can change it further.
  ui::Image* Fill(const std::string& name, GameObject* parent, Rect r, Color c) {
    auto* img = Box(name, parent, r)->AddComponent<ui::Image>();
    img->color = c;
    return img;
  }
  GameObject* canvas = nullptr;
};

TEST_F(SdlRender, ImageColourCoversItsRectangleOnly) {
  Fill("Red", canvas, {100, 200, 300, 400}, kRed);
  Fill("Half", canvas, {600, 200, 200, 200}, {0, 0.5f, 1, 1});
  Draw();
  EXPECT_TRUE(IsRgb(At(250, 400), 255, 0, 0));
  // This point and the next lie 4 units inside opposite corners of a rectangle that spans 100 to
  // 400 across and 200 to 600 up.
  EXPECT_TRUE(IsRgb(At(104, 204), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(396, 596), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(90, 400), 0, 0, 0)) << "nothing outside the rectangle";
  EXPECT_TRUE(IsRgb(At(250, 610), 0, 0, 0));
  EXPECT_TRUE(IsRgb(At(700, 300), 0, 128, 255));
}

TEST_F(SdlRender, LaterSiblingsDrawOnTop) {
  Fill("A", canvas, {100, 100, 400, 400}, kRed);
  ui::Image* b = Fill("B", canvas, {300, 300, 400, 400}, kBlue);
  // The squares overlap from 300 to 500 on both axes, so (400, 400) shows which is on top, while
  // (200, 200) and (600, 600) belong to one square each.
  Draw();
  EXPECT_TRUE(IsRgb(At(400, 400), 0, 0, 255)) << "the later sibling covers the earlier one";
  EXPECT_TRUE(IsRgb(At(200, 200), 255, 0, 0));
  b->gameObject()->SetAsFirstSibling();
  Draw();
  EXPECT_TRUE(IsRgb(At(400, 400), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(600, 600), 0, 0, 255));
  // A canvas of a higher sorting order covers one of a lower order, whatever the tree order.
  GameObject* under = ui::CreateCanvas("Under", -1);
  // The green canvas is made last but has order -1, so it shows only where the first canvas paints
  // nothing, as at (900, 1500).
  Fill("Green", under, {0, 0, 1080, 1920}, kGreen);
  Draw();
  EXPECT_TRUE(IsRgb(At(400, 400), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(900, 1500), 0, 255, 0));
}

TEST_F(SdlRender, CanvasGroupAlphaFadesTheWholeSubtree) {
  Fill("White", canvas, {0, 0, 1080, 1920}, kWhite);
  GameObject* outer = Box("Outer", canvas, {0, 0, 1080, 1920});
  outer->AddComponent<ui::CanvasGroup>()->alpha = 0.5f;
  // Black at half alpha over white leaves 255 * 0.5, read back as 128.
  Fill("Black", outer, {100, 100, 200, 200}, Color::black());
  GameObject* inner = Box("Inner", outer, {500, 100, 200, 200});
  inner->AddComponent<ui::CanvasGroup>()->alpha = 0.5f;
  // Both groups apply: 0.5 * 0.5 = 0.25 of black over white leaves 255 * 0.75 = 191. The rectangle
  // counts from Inner's corner, which places it at (500, 100) on the canvas.
  Fill("Deeper", inner, {0, 0, 200, 200}, Color::black());
  // This one lies outside the groups and reaches the same 191 through its colour's alpha.
  Fill("Tinted", canvas, {100, 500, 200, 200}, {0, 0, 0, 0.25f});
  Draw();
  EXPECT_TRUE(IsRgb(At(200, 200), 128, 128, 128)) << "half the group's alpha";
  EXPECT_TRUE(IsRgb(At(600, 200), 191, 191, 191)) << "nested groups multiply";
  EXPECT_TRUE(IsRgb(At(200, 600), 191, 191, 191)) << "the colour's own alpha";
  // The inner group keeps its 0.5, yet its content vanishes too, because the product with the
  // outer 0 is 0.
  outer->GetComponent<ui::CanvasGroup>()->alpha = 0;
  Draw();
  EXPECT_TRUE(IsRgb(At(200, 200), 255, 255, 255));
  EXPECT_TRUE(IsRgb(At(600, 200), 255, 255, 255));
}

TEST_F(SdlRender, FillAmountShowsPartOfABar) {
  struct Case {
    ui::Image::FillMethod method;
    int origin;
    Vec2 shown, hidden;  // fractions of the bar's rectangle
  };
  using M = ui::Image::FillMethod;
  // Origin 0 starts at the left or the bottom and origin 1 at the opposite side. For the radial
  // fill 0 is the bottom and 2 the top.
  const Case cases[] = {
      {M::Horizontal, 0, {0.25f, 0.5f}, {0.75f, 0.5f}},  {M::Horizontal, 1, {0.75f, 0.5f}, {0.25f, 0.5f}},
      {M::Vertical, 0, {0.5f, 0.25f}, {0.5f, 0.75f}},    {M::Vertical, 1, {0.5f, 0.75f}, {0.5f, 0.25f}},
      {M::Radial360, 0, {0.25f, 0.25f}, {0.75f, 0.25f}},  // from the bottom, clockwise: the left half
      {M::Radial360, 2, {0.75f, 0.75f}, {0.25f, 0.75f}},  // from the top: the right half
  };
  const Rect bar{140, 800, 800, 400};
  for (const Case& c : cases) {
    ui::Image* img = Fill("Bar", canvas, bar, kGreen);
    img->type = ui::Image::Type::Filled;
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->SetFillAmount(0.5f);
    Draw();
    SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " origin " << c.origin);
    // For the first case the shown point is x = 140 + 800 * 0.25 = 340 and the hidden one x = 740,
    // both halfway up.
    EXPECT_TRUE(IsRgb(At(bar.x + bar.width * c.shown.x, bar.y + bar.height * c.shown.y), 0, 255, 0));
    EXPECT_TRUE(IsRgb(At(bar.x + bar.width * c.hidden.x, bar.y + bar.height * c.hidden.y), 0, 0, 0));
    Destroy(img->gameObject());
    // The destroyed bar has to be gone before the next case draws, or it would cover a point that
    // case expects to be empty.
    Frames(1);
  }
  // A quarter of a radial fill from the top, clockwise: the upper-right quadrant only.
  ui::Image* radial = Fill("Radial", canvas, bar, kGreen);
  radial->type = ui::Image::Type::Filled;
  radial->fillMethod = ui::Image::FillMethod::Radial360;
  radial->fillOrigin = 2;
  radial->SetFillAmount(0.25f);
  Draw();
  // The upper-right point is filled; its neighbours to the left and below are not, which rules out
  // a wider sweep or one that runs the other way.
  EXPECT_TRUE(IsRgb(At(bar.x + bar.width * 0.7f, bar.y + bar.height * 0.7f), 0, 255, 0));
  EXPECT_TRUE(IsRgb(At(bar.x + bar.width * 0.3f, bar.y + bar.height * 0.7f), 0, 0, 0));
  EXPECT_TRUE(IsRgb(At(bar.x + bar.width * 0.7f, bar.y + bar.height * 0.3f), 0, 0, 0));
}

TEST_F(SdlRender, HorizontalFillCropsTheSpriteInsteadOfSquashingIt) {
  pqtest::TempDir dir("fill");
  // Left half red, right half blue.
  auto sprite = pqtest::SvgSprite(dir, "TwoTone",
                                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="10">)"
                                  R"(<rect width="20" height="10" fill="#ff0000"/>)"
                                  R"(<rect x="20" width="20" height="10" fill="#0000ff"/></svg>)",
                                  40, 10);
  // White leaves the sprite's own colours unchanged.
  ui::Image* img = Fill("Bar", canvas, {140, 800, 800, 200}, kWhite);
  img->sprite = sprite;
  img->type = ui::Image::Type::Filled;
  // Half of the bar is x = 140 to 540. A squashed sprite would fit both colours in there and be
  // blue from 340 on, so red at 440 proves the crop.
  img->SetFillAmount(0.5f);
  Draw();
  // 3/8 of the way along: still the sprite's left (red) half when cropped.
  EXPECT_TRUE(IsRgb(At(140 + 300, 900), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(140 + 600, 900), 0, 0, 0));
  img->fillOrigin = 1;
  Draw();
  // The shown half is now 540 to 940. Squashed, the sprite would still be red at 640.
  EXPECT_TRUE(IsRgb(At(140 + 500, 900), 0, 0, 255)) << "from the right: the sprite's right half in place";
  EXPECT_TRUE(IsRgb(At(140 + 200, 900), 0, 0, 0));
}

TEST_F(SdlRender, SlicedFrameKeepsItsBordersAndCorners) {
  pqtest::TempDir dir("sliced");
  // A 30 × 30 frame: a red border 10 wide around a blue middle, with a green top-left corner.
  auto sprite = pqtest::SvgSprite(dir, "Frame",
                                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="30">)"
                                  R"(<rect width="30" height="30" fill="#ff0000"/>)"
                                  R"(<rect width="10" height="10" fill="#00ff00"/>)"
                                  R"(<rect x="10" y="10" width="10" height="10" fill="#0000ff"/></svg>)",
                                  30, 30);
  // The borders are measured in the sprite's own units, here 10 of 30 on each side.
  sprite->border[0] = sprite->border[1] = sprite->border[2] = sprite->border[3] = 10;
  const Rect r{200, 600, 600, 300};
  ui::Image* img = Fill("Panel", canvas, r, kWhite);
  img->sprite = sprite;
  img->type = ui::Image::Type::Sliced;
  // One pixel per canvas unit, so points 5 units from an edge fall well inside the 10-unit border.
  Draw(1080, 1920);
  // y grows upwards on the canvas but downwards in the SVG, so the drawing's corner at (0, 0)
  // appears at the top of the rectangle.
  EXPECT_TRUE(IsRgb(At(r.x + 5, r.y + r.height - 5), 0, 255, 0)) << "top-left corner stays in its corner";
  EXPECT_TRUE(IsRgb(At(r.x + r.width - 5, r.y + 5), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(r.x + 5, r.y + r.height / 2), 255, 0, 0)) << "left border";
  // 15 units in: past the 10-unit border already (a stretched sprite would still be border there).
  EXPECT_TRUE(IsRgb(At(r.x + 15, r.y + r.height / 2), 0, 0, 255));
  EXPECT_TRUE(IsRgb(At(r.x + r.width / 2, r.y + 15), 0, 0, 255));
  EXPECT_TRUE(IsRgb(At(r.x + r.width / 2, r.y + r.height / 2), 0, 0, 255));
  EXPECT_TRUE(IsRgb(At(r.x + r.width / 2, r.y + r.height - 5), 255, 0, 0)) << "top border";

  img->type = ui::Image::Type::Simple;
  Draw(1080, 1920);
  // Stretched from 30 to 600 units the border becomes 200 wide, so 15 units in is still red.
  EXPECT_TRUE(IsRgb(At(r.x + 15, r.y + r.height / 2), 255, 0, 0)) << "the same sprite stretched, for contrast";
}

TEST_F(SdlRender, RotationAndScaleOfElementsAndTheirChildren) {
  const Vec2 c{540, 960};
  ui::Image* bar = Fill("Bar", canvas, {c.x - 20, c.y - 200, 40, 400}, kRed);
  ui::RectOf(bar->gameObject())->pivot = {0.5f, 0.5f};
  // The position places the pivot. With the pivot moved to the middle it has to be set again to
  // keep the bar centred on c.
  ui::RectOf(bar->gameObject())->anchoredPosition = c;
  bar->gameObject()->transform.localEulerAngles.z = 90;
  Draw();
  // Turned, the bar reaches 200 units to the left and right of c but only 20 up and down, so 150
  // to the right is inside and 150 above is outside.
  EXPECT_TRUE(IsRgb(At(c.x + 150, c.y), 255, 0, 0)) << "a tall bar turned a quarter lies flat";
  EXPECT_TRUE(IsRgb(At(c.x, c.y + 150), 0, 0, 0));

  // The turn is undone first, so that the scale is tested alone.
  bar->gameObject()->transform.localEulerAngles.z = 0;
  bar->gameObject()->transform.localScale = {3, 1, 1};
  Draw();
  // The width of 40 becomes 120, which is 60 units to either side: 50 is inside, 70 outside.
  EXPECT_TRUE(IsRgb(At(c.x + 50, c.y), 255, 0, 0)) << "three times as wide about its pivot";
  EXPECT_TRUE(IsRgb(At(c.x + 70, c.y), 0, 0, 0));
  Destroy(bar->gameObject());
  Frames(1);

  // A child 300 units right of a parent turned a quarter counter-clockwise ends up above it.
  GameObject* parent = Box("Parent", canvas, {c.x - 50, c.y - 50, 100, 100});
  ui::RectOf(parent)->pivot = {0.5f, 0.5f};
  ui::RectOf(parent)->anchoredPosition = c;
  parent->transform.localEulerAngles.z = 90;
  GameObject* child = Box("Child", parent, {0, 0, 60, 60});
  auto* crt = ui::RectOf(child);
  // Anchored to the parent's middle, the child's position is an offset from the point the parent
  // turns about. The offset (300, 0) turns into (0, 300).
  crt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  crt->pivot = {0.5f, 0.5f};
  crt->anchoredPosition = {300, 0};
  child->AddComponent<ui::Image>()->color = kBlue;
  Draw();
  EXPECT_TRUE(IsRgb(At(c.x, c.y + 300), 0, 0, 255));
  EXPECT_TRUE(IsRgb(At(c.x + 300, c.y), 0, 0, 0));
}

TEST_F(SdlRender, RectMaskClipsItsChildren) {
  GameObject* view = Box("Viewport", canvas, {300, 300, 200, 200});
  view->AddComponent<ui::RectMask2D>();
  // In canvas units the content spans 200 to 600 on both axes, while the mask spans 300 to 500.
  // The two black points below lie within the content, so only the clipping can keep them empty.
  Fill("Content", view, {-100, -100, 400, 400}, kGreen);
  Draw();
  EXPECT_TRUE(IsRgb(At(400, 400), 0, 255, 0));
  EXPECT_TRUE(IsRgb(At(250, 400), 0, 0, 0)) << "left of the mask";
  EXPECT_TRUE(IsRgb(At(400, 550), 0, 0, 0)) << "above the mask";
}

TEST_F(SdlRender, TextInkStaysInItsRectangleAndFollowsTheAlignment) {
  Fill("White", canvas, {0, 0, 1080, 1920}, kWhite);
  const Rect r{140, 900, 800, 120};
  auto* text = Box("Label", canvas, r)->AddComponent<ui::Text>();
  // Latin letters and Chinese characters together, so the ink of both is held to the rectangle.
  text->text = "Play 开始 遊戲";
  text->fontSize = 60;
  text->alignment = ui::TextAnchor::MiddleLeft;
  // Draws the frame and measures the text's dark pixels: the leftmost and rightmost columns, and
  // how many lie outside the rectangle r. Changes to the text or its alignment show up only after
  // calling it again.
  auto inkBounds = [&](int& left, int& right, int& outside) {
    Draw(1080, 1920);
    // The starting values are beyond either edge, so the first dark pixel replaces both; right
    // stays -1 if nothing was drawn.
    left = 1080, right = -1, outside = 0;
    // Every second row is enough to find the ink and halves the work; columns are scanned in full
    // because left and right depend on them.
    for (int y = 0; y < 1920; y += 2)
      for (int x = 0; x < 1080; ++x) {
        uint32_t p = Pixel(x, y);
        // Light pixels are skipped: the white ground and the faint edges of smoothed glyphs.
        if (pqtest::Red(p) > 128) continue;
        // The half added to x and y asks for the pixel's centre rather than its corner.
        Vec2 cp = offscreen_->frame()->viewport().PixelToCanvas({x + 0.5f, y + 0.5f});
        if (!r.Contains(cp)) ++outside;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  };
  int left, right, outside;
  inkBounds(left, right, outside);
  // Without ink the bounds mean nothing, so the test stops here.
  ASSERT_GE(right, 0) << "the text drew nothing";
  EXPECT_EQ(outside, 0);
  EXPECT_LT(left, 140 + 40) << "left aligned";
  // The text must end well before the rectangle's right edge at 940, or left and right alignment
  // would look alike.
  EXPECT_LT(right, 140 + 600);
  text->alignment = ui::TextAnchor::MiddleRight;
  inkBounds(left, right, outside);
  EXPECT_GT(right, 940 - 40) << "right aligned";
  EXPECT_GT(left, 140 + 200);
  EXPECT_EQ(outside, 0);
  // Rich-text colour: a red word in a black text.
  text->text = "A <color=#ff0000>red</color> word";
  Draw(1080, 1920);
  int reds = 0;
  for (int x = 140; x < 940; ++x)
    for (int y = 900; y < 1020; ++y) {
      uint32_t p = At(static_cast<float>(x), static_cast<float>(y));
      // Black text fails the test for red and the white ground the one for green, so the count
      // holds the red word alone.
      if (pqtest::Red(p) > 200 && pqtest::Green(p) < 60) ++reds;
    }
  EXPECT_GT(reds, 20);
}

TEST_F(SdlRender, WorldSpritesSortByOrderAndSitBehindTheUi) {
  GameObject* cam = GameObject::Create("Main Camera");
  cam->tag = "MainCamera";
  auto* camera = cam->AddComponent<Camera>();
  // The size is half the height of the view: 2 * 9.6 = 19.2 world units over the canvas's 1920.
  camera->orthographicSize = 9.6f;  // one world unit is 100 canvas units
  camera->backgroundColor = {0.5f, 0.5f, 0.5f, 1};
  auto square = std::make_shared<Sprite>();
  square->name = "Square";
  square->pixelWidth = square->pixelHeight = 2;
  // Opaque white in 16 bytes, so that a renderer's colour shows unchanged.
  square->rgba.assign(2 * 2 * 4, 255);
  square->width = square->height = 100;  // one world unit at 100 pixels per unit
  auto sprite = [&](const char* name, Vec3 at, Color c, int order) {
    GameObject* g = GameObject::Create(name);
    g->transform.localPosition = at;
    auto* sr = g->AddComponent<SpriteRenderer>();
    sr->sprite = square;
    sr->color = c;
    sr->sortingOrder = order;
    return sr;
  };
  // World (0, 0) is the middle of the canvas, (540, 960). Red covers x from 490 to 590 and green
  // from 540 to 640, both from y = 910 to 1010.
  sprite("Red", {0, 0, 0}, kRed, 1);
  sprite("Green", {0.5f, 0, 0}, kGreen, 0);  // later in the tree, lower order: beneath
  Fill("Blue", canvas, {400, 950, 120, 120}, kBlue);
  Draw();
  // The point lies in the red square as well as in the blue one, which starts at y = 950. The
  // samples at y = 930 stay below the blue.
  EXPECT_TRUE(IsRgb(At(505, 990), 0, 0, 255)) << "the UI covers the world";
  EXPECT_TRUE(IsRgb(At(530, 930), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(565, 930), 255, 0, 0)) << "the higher sorting order is on top";
  EXPECT_TRUE(IsRgb(At(620, 930), 0, 255, 0));
  EXPECT_TRUE(IsRgb(At(700, 930), 128, 128, 128)) << "the camera's background";
  // The camera moves: the world moves the other way on the screen.
  cam->transform.localPosition = {1, 0, 0};
  Draw();
  // One world unit is 100 canvas units, so red now covers 390 to 490. Green moved along to 440 to
  // 540 and leaves the background at 620.
  EXPECT_TRUE(IsRgb(At(465, 930), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(620, 930), 128, 128, 128));
}

TEST_F(SdlRender, LetterboxBarsWhenTheOutputHasAnotherShape) {
  Fill("White", canvas, {0, 0, 1080, 1920}, kWhite);
  Draw(600, 400);  // wide: bars left and right
  const auto& vp = offscreen_->frame()->viewport();
  // The smaller ratio wins: 400 / 1920 = 0.208 against 600 / 1080 = 0.556. The picture is then 225
  // pixels wide, with bars of 187.5 on both sides.
  EXPECT_NEAR(vp.scale, 400.0f / 1920, 1e-4);
  EXPECT_TRUE(IsRgb(Pixel(10, 200), 0, 0, 0));
  // Two pixels to either side of the edge, as the edge itself falls on a half pixel.
  EXPECT_TRUE(IsRgb(Pixel(static_cast<int>(vp.x) - 2, 200), 0, 0, 0));
  EXPECT_TRUE(IsRgb(Pixel(static_cast<int>(vp.x) + 2, 200), 255, 255, 255));
  // The picture reaches the top of the output, so there is no bar above it.
  EXPECT_TRUE(IsRgb(Pixel(300, 5), 255, 255, 255));
  EXPECT_TRUE(IsRgb(Pixel(590, 200), 0, 0, 0));
  // Here the width decides: 400 / 1080 = 0.370 makes the picture about 711 pixels high and leaves
  // bars of about 144 above and below.
  Draw(400, 1000);  // tall: bars above and below
  EXPECT_TRUE(IsRgb(Pixel(200, 20), 0, 0, 0));
  EXPECT_TRUE(IsRgb(Pixel(200, 500), 255, 255, 255));
  EXPECT_TRUE(IsRgb(Pixel(200, 990), 0, 0, 0));
  // An element reaching past the canvas edge does not paint the bars.
  Fill("Wide", canvas, {-500, 900, 2080, 100}, kRed);
  Draw(600, 400);
  EXPECT_TRUE(IsRgb(Pixel(10, 200), 0, 0, 0));
}

}  // namespace
