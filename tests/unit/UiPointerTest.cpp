/*
 * Checks which UI object the pointer hits and which button a tap then clicks. Buttons made by the
 * fixture add to a shared map of click counts, so a test taps and reads the counts, or asks for
 * the hit object by name without sending any input. Taps go through the automation driver, while
 * Press, MoveTo and Release queue one pointer event and run one frame, which lets a test look at
 * the state between the phases. Covered are stacking order, objects that let the pointer through,
 * interactability, bubbling, masks and listeners that throw or destroy their own button.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineTestSupport.h"
#include "UiTestSupport.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::ui;

namespace {

using pqtest::Box;

class UiPointerTest : public pqtest::EngineTest {
 protected:
  // A button with an image, counting its clicks under `name` in `clicks`.
  Button* MakeButton(const std::string& name, GameObject* parent, Rect r) {
    GameObject* g = Box(name, parent, r);
    g->AddComponent<Image>();
    auto* b = g->AddComponent<Button>();
    // The name is captured by value because the parameter is a reference that may be gone by the
    // time the button is clicked. This listener is added first, so it counts before the listeners
    // a test adds later.
    b->onClick.AddListener([this, name] { ++clicks[name]; });
    return b;
  }
  void Tap(float x, float y) { AutomationDriver::TapAt(E(), x, y); }
  void Press(Vec2 p) {
    // The event only waits in the queue until a frame runs, so each of these helpers runs one
    // before it returns.
    E().input().QueuePointer(PointerPhase::Down, p);
    Frames(1);
  }
  void MoveTo(Vec2 p) {
    E().input().QueuePointer(PointerPhase::Move, p);
    Frames(1);
  }
  void Release(Vec2 p) {
    E().input().QueuePointer(PointerPhase::Up, p);
    Frames(1);
  }
  // An empty string means that nothing was hit, so tests can compare names without handling null.
  std::string HitName(float x, float y) {
    GameObject* g = E().input().HitTestUI({x, y});
    return g ? g->name : "";
  }
  // Reading a name that was never clicked inserts a 0, so a test can compare with 0 directly.
  std::map<std::string, int> clicks;
};

// A covers 100 to 300 and B covers 200 to 400 on both axes, so (250, 250) lies in both and (150,
// 150) only in A.
TEST_F(UiPointerTest, TopmostOfOverlappingButtonsTakesTheTapBySiblingOrder) {
  GameObject* canvas = CreateCanvas("Canvas");
  MakeButton("A", canvas, {100, 100, 200, 200});
  Button* b = MakeButton("B", canvas, {200, 200, 200, 200});
  Tap(250, 250);  // the overlap: B is the later sibling, drawn on top
  EXPECT_EQ(clicks["B"], 1);
  EXPECT_EQ(clicks["A"], 0);
  Tap(150, 150);  // only A there
  EXPECT_EQ(clicks["A"], 1);

  // The first sibling is drawn first and so lies underneath, which reverses the overlap without
  // moving either button.
  b->gameObject()->SetAsFirstSibling();
  EXPECT_EQ(HitName(250, 250), "A");
  Tap(250, 250);
  EXPECT_EQ(clicks["A"], 2);
  EXPECT_EQ(clicks["B"], 1);
  EXPECT_EQ(HitName(50, 50), "") << "nothing there";
}

TEST_F(UiPointerTest, CanvasSortingOrderComesBeforeTreeOrder) {
  GameObject* high = CreateCanvas("High", 5);
  GameObject* low = CreateCanvas("Low", 0);
  MakeButton("OnHigh", high, {0, 0, 300, 300});
  MakeButton("OnLow", low, {0, 0, 300, 300});
  EXPECT_EQ(HitName(100, 100), "OnHigh") << "higher sortingOrder is on top though created first";
  low->GetComponent<Canvas>()->sortingOrder = 5;
  EXPECT_EQ(HitName(100, 100), "OnLow") << "equal orders: the later canvas in tree order is on top";
  low->GetComponent<Canvas>()->SetEnabled(false);
  EXPECT_EQ(HitName(100, 100), "OnHigh") << "a disabled canvas takes no events";

  // The draw list leaves the disabled canvas out as well, so drawing and hit testing agree on what
  // is there.
  auto order = DrawList();
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0]->gameObject()->name, "OnHigh");
}

// Each step takes away one condition for being hit, expects the button underneath, and restores
// the condition, so that the next step tests one cause alone.
TEST_F(UiPointerTest, InactiveDisabledDestroyedAndNonTargetsLetThePointerThrough) {
  GameObject* canvas = CreateCanvas("Canvas");
  MakeButton("Under", canvas, {0, 0, 400, 400});
  Button* over = MakeButton("Over", canvas, {0, 0, 400, 400});
  GameObject* o = over->gameObject();
  ASSERT_EQ(HitName(10, 10), "Over");

  o->SetActive(false);
  EXPECT_EQ(HitName(10, 10), "Under") << "inactive object";
  o->SetActive(true);
  o->GetComponent<Image>()->SetEnabled(false);
  EXPECT_EQ(HitName(10, 10), "Under") << "disabled image";
  o->GetComponent<Image>()->SetEnabled(true);
  o->GetComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(HitName(10, 10), "Under") << "not a raycast target";
  o->GetComponent<Image>()->raycastTarget = true;

  // A group that does not block raycasts opens its whole subtree, however deep.
  GameObject* holder = Box("Holder", canvas, {0, 0, 400, 400});
  auto* group = holder->AddComponent<CanvasGroup>();
  // Holder and Mid have no graphic, so only Deep can be hit, two levels below the group that
  // decides for it.
  GameObject* deep = Box("Deep", Box("Mid", holder, {0, 0, 400, 400}), {0, 0, 400, 400});
  deep->AddComponent<Image>();
  EXPECT_EQ(HitName(10, 10), "Deep");
  group->blocksRaycasts = false;
  EXPECT_EQ(HitName(10, 10), "Over") << "canvas group does not block raycasts";
  group->alpha = 0;
  group->blocksRaycasts = true;
  EXPECT_EQ(HitName(10, 10), "Deep") << "alpha 0 still blocks";
  // Holder covers the whole area, so it has to go before Over can be the topmost target again for
  // the next step.
  holder->SetActive(false);

  // No frame runs between the destruction and the hit test, so the object must stop counting at
  // once and not only when it is finally removed.
  Destroy(o);
  EXPECT_EQ(HitName(10, 10), "Under") << "an object being destroyed no longer takes events";
  Tap(10, 10);
  EXPECT_EQ(clicks["Under"], 1);
  EXPECT_EQ(clicks["Over"], 0);
}

// Counts are checked after every gesture. The click total for A stays at 1 from the second gesture
// on, because only that one both starts and ends over A.
TEST_F(UiPointerTest, ClickNeedsPressAndReleaseOverTheSameButton) {
  GameObject* canvas = CreateCanvas("Canvas");
  MakeButton("A", canvas, {0, 0, 200, 200});
  MakeButton("B", canvas, {300, 0, 200, 200});
  Press({100, 100});
  EXPECT_EQ(clicks["A"], 0) << "a press alone does not click";
  Release({400, 100});
  EXPECT_EQ(clicks["A"], 0);
  EXPECT_EQ(clicks["B"], 0) << "released over another button";

  Press({100, 100});
  MoveTo({600, 600});  // off the button and back: still the same press
  MoveTo({120, 110});
  Release({120, 110});
  EXPECT_EQ(clicks["A"], 1);

  Press({100, 100});
  Release({700, 700});
  EXPECT_EQ(clicks["A"], 1) << "released over nothing";
}

// A button that cannot be used still catches the pointer; otherwise a tap on a greyed button would
// set off whatever lies behind it.
TEST_F(UiPointerTest, NonInteractableButtonBlocksWithoutClicking) {
  GameObject* canvas = CreateCanvas("Canvas");
  MakeButton("Back", canvas, {0, 0, 500, 500});
  Button* front = MakeButton("Front", canvas, {100, 100, 200, 200});
  front->interactable = false;
  Tap(150, 150);
  EXPECT_EQ(clicks["Front"], 0);
  EXPECT_EQ(clicks["Back"], 0) << "the pointer stops at the disabled button";
  EXPECT_EQ(HitName(150, 150), "Front");

  front->interactable = true;
  auto* group = canvas->AddComponent<CanvasGroup>();
  group->interactable = false;
  // The button's own flag is true here. IsInteractable also takes in the groups above it, so it is
  // the call to ask, not the field.
  EXPECT_FALSE(front->IsInteractable()) << "a canvas group above locks it";
  Tap(150, 150);
  EXPECT_EQ(clicks["Front"], 0);
  group->interactable = true;
  Tap(150, 150);
  EXPECT_EQ(clicks["Front"], 1);
}

// The label is a child drawn over the button's image and covers all of it, so the hit lands on an
// object without a Button, and the click has to travel up to the nearest one that has it.
TEST_F(UiPointerTest, EventsBubbleFromALabelToItsButton) {
  GameObject* canvas = CreateCanvas("Canvas");
  Button* b = MakeButton("Play", canvas, {0, 0, 300, 100});
  GameObject* label = CreateUiObject("Label", b->gameObject());
  RectOf(label)->Stretch();
  label->AddComponent<Text>()->text = "PLAY";
  EXPECT_EQ(HitName(150, 50), "Label") << "the label is the raycast target";
  Tap(150, 50);
  EXPECT_EQ(clicks["Play"], 1) << "and the click goes to the button above it";
}

// The button is 600 wide inside a view of 200. The point x = 400 is inside the button's own
// rectangle but past the edge of the mask.
TEST_F(UiPointerTest, MaskClipsHitsToItsRectangle) {
  GameObject* canvas = CreateCanvas("Canvas");
  GameObject* view = Box("View", canvas, {0, 0, 200, 200});
  view->AddComponent<RectMask2D>();
  MakeButton("Wide", view, {0, 0, 600, 100});
  EXPECT_EQ(HitName(150, 50), "Wide");
  EXPECT_EQ(HitName(400, 50), "") << "outside the mask";
  Tap(400, 50);
  EXPECT_EQ(clicks["Wide"], 0);
}

// Listeners run in the order they were added: the counter, the one that throws, then `after`. The
// count of 1 together with `after` at 0 shows where the chain broke off.
TEST_F(UiPointerTest, ThrowingListenerIsLoggedAndTheFrameGoesOn) {
  GameObject* canvas = CreateCanvas("Canvas");
  Button* b = MakeButton("Bad", canvas, {0, 0, 100, 100});
  b->onClick.AddListener([] { throw std::runtime_error("boom"); });
  int after = 0;
  b->onClick.AddListener([&] { ++after; });
  Tap(50, 50);
  EXPECT_EQ(clicks["Bad"], 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
  EXPECT_EQ(after, 0) << "listeners after the one that threw are skipped for that click";

  // This removes the counting listener too, which is why the count stays at 1 after another tap.
  b->onClick.RemoveAllListeners();
  Tap(50, 50);
  EXPECT_EQ(clicks["Bad"], 1);
}

TEST_F(UiPointerTest, ButtonDestroyedByItsOwnClickIsSafe) {
  GameObject* canvas = CreateCanvas("Canvas");
  Button* b = MakeButton("Close", canvas, {0, 0, 100, 100});
  // The handle can still be asked once the object is gone. The raw pointer `b` must not be used
  // after the first tap.
  Handle<GameObject> h = b->gameObject()->handle();
  // The object is destroyed while its own click is still being delivered, so the event code has to
  // get to the end of the click without relying on the button.
  b->onClick.AddListener([h] { Destroy(h.get()); });
  Tap(50, 50);
  EXPECT_FALSE(h.alive());
  Tap(50, 50);  // nothing there any more
  EXPECT_EQ(clicks["Close"], 1);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
