// The layout check on small hand-made trees, measured with the real fonts: each case builds a
// few elements on a canvas and names the problems it must report (kind and object), no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "LayoutCheck.h"
#include "SdlTestSupport.h"
#include "engine/AutomationDriver.h"
#include "engine/GameObject.h"
#include "engine/HeadlessRunner.h"
#include "engine/sdl/DesktopBackend.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;

// An element at (x, y) of its parent's lower-left corner, w × h.
GameObject* Box(const char* name, GameObject* parent, float x, float y, float w, float h) {
  // With both anchors and the pivot at the lower-left corner, anchoredPosition is the box's corner
  // and sizeDelta its real size. Other anchors would make sizeDelta relative to the parent, and
  // the numbers in the cases would no longer be plain coordinates.
  GameObject* g = ui::CreateUiObject(name, parent);
  auto* rt = g->GetComponent<ui::RectTransform>();
  rt->SetAnchors({0, 0}, {0, 0});
  rt->pivot = {0, 0};
  rt->anchoredPosition = {x, y};
  rt->sizeDelta = {w, h};
  return g;
}

// Returns the text component rather than the object, so a case can go on to change its alpha,
// alignment or enabled state.
ui::Text* Label(const char* name, GameObject* parent, float x, float y, float w, float h, const char* text,
                int size = 40) {
  auto* t = Box(name, parent, x, y, w, h)->AddComponent<ui::Text>();
  t->text = text;
  t->fontSize = size;
  return t;
}

// The image is what makes the button visible to the check; one case below hides the button by
// fading that image alone.
GameObject* ButtonBox(const char* name, GameObject* parent, float x, float y, float w, float h) {
  GameObject* g = Box(name, parent, x, y, w, h);
  g->AddComponent<ui::Image>();
  g->AddComponent<ui::Button>();
  return g;
}

// build receives an empty canvas and adds to it; expected lists every problem the check may
// report.
struct Case {
  const char* name;
  std::function<void(GameObject* canvas)> build;
  std::vector<std::string> expected;  // "kind object-name", sorted
};

class LayoutCheckTest : public pqtest::SdlFrameTest {};

TEST_F(LayoutCheckTest, ReportsWhatDoesNotFitAndNothingElse) {
  std::vector<Case> cases = {
      {"inside", [](GameObject* c) { Label("Title", c, 100, 100, 400, 80, "Level 12"); }, {}},
      {"wider than its box",
       [](GameObject* c) { Label("Title", c, 100, 100, 120, 60, "Unbelievable", 50); },
       {"overflow Title"}},
      {"wrapped lines taller than its box",
       [](GameObject* c) { Label("Body", c, 100, 100, 300, 50, "Tap three pebbles of a colour to blast them"); },
       {"overflow Body"}},
      {"clipped by a mask",
       [](GameObject* c) {
         // The view is 200 wide, and Item's box runs from 100 to 400 inside it. The centred text
         // fits its own box but passes the mask's edge, so it is clipped and not an overflow.
         GameObject* view = Box("View", c, 100, 100, 200, 100);
         view->AddComponent<ui::RectMask2D>();
         Label("Item", view, 100, 20, 300, 60, "Scrolled");
       },
       {"clipped Item"}},
      {"two texts on one place",
       [](GameObject* c) {
         // One clashing pair gives one problem, filed under the text created first; the second
         // text is named in the problem's other field.
         Label("Name", c, 100, 100, 400, 80, "Hammer");
         Label("Goal", c, 150, 110, 400, 80, "Goals");
       },
       {"overlap Name"}},
      {"texts side by side",
       [](GameObject* c) {
         // The boxes span 100 to 400 and 420 to 720, so they leave a gap of 20.
         Label("Left", c, 100, 100, 300, 80, "Moves");
         Label("Right", c, 420, 100, 300, 80, "Score");
       },
       {}},
      {"text over a foreign button",
       [](GameObject* c) {
         // Stray is a sibling of the button, which makes the button foreign to it. In the next
         // case the caption is the button's child and may lie on it.
         ButtonBox("Play", c, 100, 100, 300, 120);
         Label("Stray", c, 150, 120, 300, 80, "Booster");
       },
       {"overButton Stray"}},
      {"text on its own button",
       [](GameObject* c) { Label("Caption", ButtonBox("Play", c, 100, 100, 300, 120), 0, 20, 300, 80, "Play"); },
       {}},
      {"hidden elements are ignored",
       [](GameObject* c) {
         // All five lie on one place, and only Shown may count. The others are hidden in four
         // ways: inactive object, zero alpha, disabled component, and a button whose image is
         // transparent. Counting any of them would add an overlap or overButton.
         Label("Shown", c, 100, 100, 400, 80, "Hammer");
         Label("Off", c, 100, 100, 400, 80, "Hammer")->gameObject()->SetActive(false);
         Label("Faded", c, 100, 100, 400, 80, "Hammer")->SetAlpha(0);
         Label("Disabled", c, 100, 100, 400, 80, "Hammer")->SetEnabled(false);
         ButtonBox("Invisible", c, 100, 100, 400, 80)->GetComponent<ui::Image>()->SetAlpha(0);
       },
       {}},
      {"a popup covers what is beneath its dim layer",
       [](GameObject* c) {
         // Dim fills the canvas at alpha 0.6, so Below is out of play and does not clash with
         // Above. Above and Clash come after it and are still compared with each other. Dim is
         // itself a button, yet the texts on it are not reported as lying over it.
         Label("Below", c, 100, 100, 400, 80, "Hammer");
         ButtonBox("Dim", c, 0, 0, ui::Canvas::kWidth, ui::Canvas::kHeight)->GetComponent<ui::Image>()->color =
             Color{0, 0, 0, 0.6f};
         Label("Above", c, 100, 100, 400, 80, "Goals");
         Label("Clash", c, 120, 100, 400, 80, "Moves");
       },
       {"overlap Above"}},
      {"a light veil hides nothing",
       [](GameObject* c) {
         Label("Goal", c, 100, 100, 400, 80, "Goals");
         // Reaches 100 past the canvas on every side, so its size cannot be why it fails to cover
         // Goal; its alpha of 0.3 leaves Goal visible, and the clash with Booster must be
         // reported.
         auto* veil =
             Box("Veil", c, -100, -100, ui::Canvas::kWidth + 200, ui::Canvas::kHeight + 200)->AddComponent<ui::Image>();
         veil->color = Color{0, 0, 0, 0.3f};
         Label("Booster", c, 100, 110, 400, 80, "Hammer");
       },
       {"overlap Goal"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameObject* canvas = ui::CreateCanvas("Canvas");
    k.build(canvas);
    // Runs a frame so that the new tree is live before it is measured.
    Frames(1);
    pqtest::TextRendererMeasure measure(*fonts_);
    std::vector<std::string> got;
    // std::ref hands over the measurer itself instead of a copy, along with the renderer it owns.
    for (const auto& p : ui::CheckLayout(std::ref(measure))) {
      // Keeps the last part of the path: "Canvas/Title" becomes "Title". Without a slash, rfind
      // gives npos, and npos + 1 wraps to 0, which keeps the whole path.
      got.push_back(p.kind + " " + p.path.substr(p.path.rfind('/') + 1));
      if (p.kind == "overlap") {
        EXPECT_FALSE(p.other.empty());
      }
    }
    // Makes the comparison independent of the order in which problems are found, so expected must
    // be sorted too.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, k.expected);
    // CheckLayout is given no canvas and looks at the whole live tree, so this one must be gone
    // before the next case is built, or its texts would be counted there.
    Destroy(canvas);
    Frames(1);
  }
}

// The reported rectangles are where the glyphs are: inside the box for a fitting text, past its
// right edge for one that runs out of it.
TEST_F(LayoutCheckTest, InkIsWhereTheGlyphsAreDrawn) {
  GameObject* canvas = ui::CreateCanvas("Canvas");
  ui::Text* fits = Label("Fits", canvas, 100, 100, 400, 80, "Play");
  ui::Text* wide = Label("Wide", canvas, 100, 300, 100, 80, "Magnificent");
  // Centred text would spill out on both sides of the box, and the check on its left edge would
  // fail.
  wide->alignment = ui::TextAnchor::MiddleLeft;
  Frames(1);
  pqtest::TextRendererMeasure measure(*fonts_);
  auto a = measure(*fits);
  ASSERT_TRUE(a.has_value());
  // The box runs from 100 to 500 with its centre at 300, so the ink must lie between 200 and 400.
  EXPECT_GT(a->x, 200);  // centred "Play" is much narrower than its box
  EXPECT_LT(a->x + a->width, 400);
  // The box is 80 high, so these limits show that the glyphs were measured and not the box.
  EXPECT_GT(a->height, 20);
  EXPECT_LT(a->height, 60);
  auto b = measure(*wide);
  ASSERT_TRUE(b.has_value());
  EXPECT_NEAR(b->x, 100, 6);        // left-aligned: starts at the box's edge...
  EXPECT_GT(b->x + b->width, 250);  // ...and runs far past its right one
  // Text without visible glyphs has no ink rectangle at all, rather than one of zero size; spaces
  // count the same as an empty string.
  EXPECT_FALSE(measure(*Label("Empty", canvas, 100, 500, 100, 80, "")).has_value());
  EXPECT_FALSE(measure(*Label("Blank", canvas, 100, 500, 100, 80, "   ")).has_value());
}

// The automation command measures with the desktop backend's fonts and names each problem;
// a build that cannot measure says so instead of reporting a clean screen.
TEST_F(LayoutCheckTest, AutomationCommandListsTheProblems) {
  GameObject* canvas = ui::CreateCanvas("Canvas");
  Label("Fits", canvas, 100, 100, 400, 80, "Play");
  Label("Wide", canvas, 100, 300, 100, 80, "Magnificent");
  Frames(1);
  AutomationDriver driver(E());
  AddRunnerCommands(driver, sdl::DesktopBackend());
  nlohmann::json answer = driver.Handle(R"({"cmd":"layout"})");
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  // Fits must not appear, so Wide is the only entry.
  ASSERT_EQ(answer["problems"].size(), 1u) << answer.dump();
  const nlohmann::json& p = answer["problems"][0];
  EXPECT_EQ(p["kind"], "overflow");
  EXPECT_EQ(p["path"], "Canvas/Wide");
  EXPECT_EQ(p["text"], "Magnificent");
  // These are the box's canvas coordinates as given to Label. JSON numbers compare by value, so
  // integers here match floats in the answer.
  EXPECT_EQ(p["bounds"], (nlohmann::json{{"x", 100}, {"y", 300}, {"w", 100}, {"h", 80}}));
  EXPECT_GT(p["ink"]["w"].get<float>(), 100);
  EXPECT_NE(p["line"].get<std::string>().find("Canvas/Wide"), std::string::npos);

  // A second driver on the same engine, so the only difference is the backend given to it.
  AutomationDriver bare(E());
  AddRunnerCommands(bare, RunBackend{});
  EXPECT_EQ(bare.Handle(R"({"cmd":"layout"})")["ok"], false);
}

}  // namespace
