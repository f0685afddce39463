/*
 * Drives the slider, dropdown and scroll view with simulated pointer input and checks what the
 * user would see and what listeners are told. Each fixture builds its control on a fresh canvas at
 * fixed places, so a pointer position can be turned into an expected value by hand. Canvas
 * coordinates have y growing upwards. Input goes through the engine's queue and hit testing and
 * not straight to the controls, so masking, overlap and locking are tested along with them.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "UiTestSupport.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"

using namespace engine;
using namespace engine::ui;

namespace {

using pqtest::Box;

class UiControlsTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    canvas = CreateCanvas("Canvas");
  }
  void Tap(Vec2 p) { AutomationDriver::TapAt(E(), p.x, p.y); }
  // Runs one frame per event, so that a press, a move and a release are handled in separate frames
  // and tests can look at the state between them.
  void Send(PointerPhase phase, Vec2 p) {
    E().input().QueuePointer(phase, p);
    Frames(1);
  }
  // Moves in two steps, through the midpoint, so the drag still has a move to follow once it has
  // been recognised. The release comes at the point of the last move and adds no distance.
  void DragFromTo(Vec2 from, Vec2 to) {
    Send(PointerPhase::Down, from);
    Send(PointerPhase::Move, Lerp(from, to, 0.5f));
    Send(PointerPhase::Move, to);
    Send(PointerPhase::Up, to);
  }
  GameObject* canvas = nullptr;
};

// ------------------------------------------------------------------ slider

class UiSliderTest : public UiControlsTest {
 protected:
  // The tests work out values as (x − 100) / 400 from the track's place and width.
  void SetUp() override {
    UiControlsTest::SetUp();
    // Track from x = 100 to x = 500; the fill and the handle live in it.
    GameObject* root = Box("Volume", canvas, {100, 300, 400, 40});
    root->AddComponent<Image>();
    GameObject* fill = CreateUiObject("Fill", root);
    RectOf(fill)->Stretch();
    // The fill lies over the track, so it must not take the pointer away from the slider.
    fill->AddComponent<Image>()->raycastTarget = false;
    GameObject* handle = CreateUiObject("Handle", root);
    RectOf(handle)->sizeDelta = {30, 30};
    handle->AddComponent<Image>();
    slider = root->AddComponent<Slider>();
    slider->fillRect = MakeHandle(RectOf(fill));
    slider->handleRect = MakeHandle(RectOf(handle));
    slider->onValueChanged.AddListener([this](float v) { seen.push_back(v); });
  }
  Slider* slider = nullptr;
  std::vector<float> seen;
};

TEST_F(UiSliderTest, PressSetsTheValueFromThePointer) {
  Send(PointerPhase::Down, {400, 320});  // three quarters along the track
  EXPECT_FLOAT_EQ(slider->value(), 0.75f);
  EXPECT_EQ(seen, std::vector<float>{0.75f});
  EXPECT_FLOAT_EQ(slider->fillRect->anchorMax.x, 0.75f) << "the fill follows";
  EXPECT_FLOAT_EQ(slider->handleRect->canvasRect().center().x, 400);

  Send(PointerPhase::Move, {402, 320});  // followed at once, without a drag threshold
  // (402 − 100) / 400 = 0.755, a move of only two units.
  EXPECT_NEAR(slider->value(), 0.755f, 1e-4);
  Send(PointerPhase::Move, {900, 320});  // beyond the end: clamped
  Send(PointerPhase::Up, {900, 320});
  EXPECT_FLOAT_EQ(slider->value(), 1);
  // One notice each for 0.75, 0.755 and 1; the release at an unchanged place adds none.
  ASSERT_EQ(seen.size(), 3u);

  Send(PointerPhase::Down, {120, 320});  // on the handle's track area, near the start
  Send(PointerPhase::Up, {120, 320});
  EXPECT_FLOAT_EQ(slider->value(), 0.05f);
}

TEST_F(UiSliderTest, WholeNumbersRangeAndLockedSlider) {
  slider->minValue = 0;
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  // (233 − 100) / 400 × 10 = 3.325, which rounds to 3.
  Send(PointerPhase::Down, {233, 320});  // a third of the way
  Send(PointerPhase::Up, {233, 320});
  EXPECT_FLOAT_EQ(slider->value(), 3);

  slider->SetValue(3.4f);
  EXPECT_EQ(seen.size(), 1u) << "rounds to the same value: no notification";
  // Out of range, so it is clamped to 10 and listeners are told 10, not 42. SetValueWithoutNotify
  // below changes the value but leaves the list as it is.
  slider->SetValue(42);
  EXPECT_FLOAT_EQ(slider->value(), 10);
  slider->SetValueWithoutNotify(5);
  EXPECT_EQ(seen, (std::vector<float>{3, 10}));

  slider->interactable = false;
  Send(PointerPhase::Down, {480, 320});
  Send(PointerPhase::Up, {480, 320});
  EXPECT_FLOAT_EQ(slider->value(), 5) << "a locked slider ignores the pointer";
}

TEST_F(UiSliderTest, ASwitchFlipsWhereverItIsPressed) {
  slider->wholeNumbers = true;
  slider->toggleOnPress = true;
  // The switch starts at 0. Its first two presses are on the end that matches the current value,
  // so a slider that followed the pointer would not change at all; only flipping gives 1, 0, 1.
  for (float x : {120.0f, 480.0f, 300.0f}) {  // on the off end, on the on end, in the middle
    float before = slider->value();
    Send(PointerPhase::Down, {x, 320});
    Send(PointerPhase::Up, {x, 320});
    EXPECT_FLOAT_EQ(slider->value(), 1 - before) << "pressed at " << x;
  }
  EXPECT_EQ(seen, (std::vector<float>{1, 0, 1}));
  slider->interactable = false;
  Send(PointerPhase::Down, {120, 320});
  Send(PointerPhase::Up, {120, 320});
  EXPECT_FLOAT_EQ(slider->value(), 1) << "a locked switch stays";
}

// ------------------------------------------------------------------ dropdown

class UiDropdownTest : public UiControlsTest {
 protected:
  // The dropdown covers y 1000–1080. Its three rows of 80 hang down to y 760, over the whole of
  // the button that lies at 760–960.
  void SetUp() override {
    UiControlsTest::SetUp();
    GameObject* root = Box("LangDrop", canvas, {300, 1000, 400, 80});
    root->AddComponent<Image>();
    GameObject* label = CreateUiObject("Label", root);
    RectOf(label)->Stretch();
    auto* caption = label->AddComponent<Text>();
    caption->raycastTarget = false;
    drop = root->AddComponent<Dropdown>();
    drop->captionText = MakeHandle(caption);
    drop->AddOptions({"English", "简体中文", "繁體中文"});
    drop->onValueChanged.AddListener([this](int v) { picked.push_back(v); });
    // A button where the open list will lie, to see that the list covers it.
    GameObject* under = Box("Under", canvas, {300, 760, 400, 200});
    under->AddComponent<Image>();
    under->AddComponent<Button>()->onClick.AddListener([this] { ++underClicks; });
  }
  // Items exist only while the list is open. A missing one is recorded as a failure and gives a
  // zero point, so the test goes on and does not crash on a null pointer.
  Vec2 ItemCentre(int i) {
    GameObject* item = GameObject::Find("Item " + std::to_string(i));
    EXPECT_NE(item, nullptr);
    return item ? RectOf(item)->canvasRect().center() : Vec2{};
  }
  Dropdown* drop = nullptr;
  std::vector<int> picked;
  int underClicks = 0;
};

TEST_F(UiDropdownTest, ClickOpensTheListAndAnItemIsPicked) {
  EXPECT_EQ(drop->captionText->text, "English");
  // The centre of the dropdown: 300 + 200 across and 1000 + 40 up.
  Tap({500, 1040});
  ASSERT_TRUE(drop->expanded());
  // The list hangs below the dropdown, one row per option.
  Rect first = RectOf(GameObject::Find("Item 0"))->canvasRect();
  EXPECT_FLOAT_EQ(first.y + first.height, 1000);
  EXPECT_FLOAT_EQ(first.height, 80);

  Vec2 third = ItemCentre(2);
  EXPECT_EQ(E().input().HitTestUI(third)->name, "Item 2") << "the list is above the button beneath it";
  Tap(third);
  EXPECT_FALSE(drop->expanded());
  EXPECT_EQ(GameObject::Find("Dropdown List"), nullptr);
  EXPECT_EQ(drop->value(), 2);
  EXPECT_EQ(drop->captionText->text, "繁體中文");
  EXPECT_EQ(picked, std::vector<int>{2});
  // The tap that picked the item did not go through to the button below the list.
  EXPECT_EQ(underClicks, 0);

  Tap({500, 1040});
  Tap(ItemCentre(2));  // the same option again: no change, no notice
  EXPECT_EQ(picked, std::vector<int>{2});
}

TEST_F(UiDropdownTest, ClickOutsideClosesWithoutPicking) {
  Tap({500, 1040});
  ASSERT_TRUE(drop->expanded());
  Tap({900, 200});
  EXPECT_FALSE(drop->expanded());
  EXPECT_EQ(drop->value(), 0);
  EXPECT_TRUE(picked.empty());
  // Inside the button and at the centre of where the third row was, so a list or blocker left
  // behind would swallow this tap.
  Tap({500, 800});  // the list is gone: the button beneath works again
  EXPECT_EQ(underClicks, 1);

  Tap({500, 1040});
  ASSERT_TRUE(drop->expanded());
  // Hiding the dropdown while it is open must also remove the list and the blocker; a forgotten
  // blocker would go on catching taps.
  drop->gameObject()->SetActive(false);  // the popup holding it goes away
  Frames(1);
  EXPECT_EQ(GameObject::Find("Dropdown List"), nullptr);
  EXPECT_EQ(GameObject::Find("Blocker"), nullptr);
}

TEST_F(UiDropdownTest, NearTheBottomTheListOpensUpwards) {
  // Three rows of 80 need 240 units, but only 40 are left below the dropdown, so the list goes
  // above it, starting at 40 + 80 = 120.
  RectOf(drop->gameObject())->anchoredPosition = {300, 40};
  Tap({500, 80});
  ASSERT_TRUE(drop->expanded());
  Rect first = RectOf(GameObject::Find("Items"))->canvasRect();
  EXPECT_FLOAT_EQ(first.y, 120) << "the list starts at the dropdown's top edge";
  Tap(ItemCentre(1));
  EXPECT_EQ(drop->value(), 1);
}

// ------------------------------------------------------------------ scroll view

class UiScrollTest : public UiControlsTest {
 protected:
  // The content is anchored and pivoted at its top edge, so it grows downwards when the fitter
  // sets its height. The rows keep their height of 100 because the column does not stretch them,
  // and get their width from it.
  void SetUp() override {
    UiControlsTest::SetUp();
    // A 400 × 400 viewport at (100, 100); ten rows of 100 in a fitted column.
    GameObject* view = Box("Scroll View", canvas, {100, 100, 400, 400});
    view->AddComponent<Image>();
    scroll = view->AddComponent<ScrollRect>();
    GameObject* viewport = CreateUiObject("Viewport", view);
    RectOf(viewport)->Stretch();
    viewport->AddComponent<RectMask2D>();
    GameObject* content = CreateUiObject("Content", viewport);
    auto* crt = RectOf(content);
    crt->SetAnchors({0, 1}, {1, 1});
    crt->pivot = {0.5f, 1};
    crt->sizeDelta = {0, 0};
    auto* column = content->AddComponent<VerticalLayoutGroup>();
    column->childControlWidth = true;
    column->childForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 10; ++i) {
      GameObject* row = CreateUiObject("Row " + std::to_string(i), content);
      RectOf(row)->sizeDelta = {0, 100};
      row->AddComponent<Image>();
      // i is captured by value, so each button reports its own row after the loop has ended.
      row->AddComponent<Button>()->onClick.AddListener([this, i] { clicked.push_back(i); });
    }
    scroll->content = MakeHandle(crt);
    scroll->viewport = MakeHandle(RectOf(viewport));
    Frames(1);  // layout and clamping run in LateUpdate
  }
  Rect ContentRect() { return scroll->content->canvasRect(); }
  ScrollRect* scroll = nullptr;
  std::vector<int> clicked;
};

TEST_F(UiScrollTest, DraggingScrollsAndIsClamped) {
  EXPECT_FLOAT_EQ(ContentRect().height, 1000) << "the fitter sized the content to its rows";
  EXPECT_FLOAT_EQ(ContentRect().y + ContentRect().height, 500) << "starts with its top at the viewport's top";
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);

  // The viewport spans y 100–500 and the content is 1000 high, so 600 can be scrolled. At the top
  // the content's lower edge is at −500; a pull of 300 brings it to −200 and the position to 1 −
  // 300 / 600 = 0.5.
  DragFromTo({300, 200}, {300, 500});  // pull up by 300: the content follows from the press
  EXPECT_FLOAT_EQ(ContentRect().y, -200);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.5f);

  DragFromTo({300, 150}, {300, 1450});  // far beyond the end
  EXPECT_FLOAT_EQ(ContentRect().y, 100) << "bottom of the content at the viewport's bottom";
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);

  DragFromTo({300, 450}, {300, -2000});
  EXPECT_FLOAT_EQ(ContentRect().y + ContentRect().height, 500) << "and back, clamped at the top";

  // The lower edge goes to 100 − 0.25 × 600 = −50, and this can be read at once, without a frame.
  // The wheel notch after it moves the content down by 40.
  scroll->SetVerticalNormalizedPosition(0.25f);
  EXPECT_FLOAT_EQ(ContentRect().y, -50) << "a quarter of the overflow above the bottom";
  E().input().QueueScroll({300, 300}, {0, 1});  // the wheel shows what is above
  Frames(1);
  EXPECT_FLOAT_EQ(ContentRect().y, -90);
}

TEST_F(UiScrollTest, DragOverARowDoesNotClickItButATapDoes) {
  DragFromTo({300, 450}, {300, 250});
  EXPECT_TRUE(clicked.empty()) << "the drag took the pointer from the row";
  EXPECT_FLOAT_EQ(ContentRect().y + ContentRect().height, 500) << "dragging down at the top stays clamped";

  // At the top row 0 lies at y 400–500. Scrolled to the bottom, row 9 lies at 100–200 and row 0 at
  // 1000–1100, well outside the mask.
  Tap({300, 450});  // the top row
  EXPECT_EQ(clicked, std::vector<int>{0});
  scroll->SetVerticalNormalizedPosition(0);
  Frames(1);
  // Row 0 is now far above the viewport: masked away, a tap at the place it would be hits nothing.
  Rect row0 = RectOf(GameObject::Find("Row 0"))->canvasRect();
  EXPECT_GT(row0.y, 500);
  EXPECT_EQ(E().input().HitTestUI(row0.center()), nullptr);
  Tap({300, 150});  // the bottom row
  EXPECT_EQ(clicked, (std::vector<int>{0, 9}));
}

TEST_F(UiScrollTest, ShortContentSitsAtTheTop) {
  auto* content = scroll->content->gameObject();
  // Inactive rows drop out of the layout. The three left are 300 high in a viewport of 400, so
  // there is nothing to scroll: the drag must leave the content at the top and the position at 1,
  // with no division by a zero or negative overflow showing up in it.
  for (int i = 3; i < 10; ++i) content->GetChild(i)->SetActive(false);
  Frames(1);
  EXPECT_FLOAT_EQ(ContentRect().height, 300);
  DragFromTo({300, 300}, {300, 450});
  EXPECT_FLOAT_EQ(ContentRect().y + ContentRect().height, 500);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
}

}  // namespace
