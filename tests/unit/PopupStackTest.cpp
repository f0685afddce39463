// The popup stacks of a scene: opening, closing (at once and animated), the shop's sibling
// rule, and paths that open nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "framework/EventCenter.h"
#include "ui/Animator.h"
#include "ui/Popup.h"
#include "ui/SceneBase.h"
#include "ui/UiKit.h"

using namespace engine;
using namespace engine::ui;
using namespace pq;

namespace {

// A popup that records its lifecycle steps.
class ProbePopup : public Popup {
 public:
  // One counter per step lets a test tell how far the popup had come at a given moment: inside the
  // opened callback they read 1, 1 and 0.
  int awoken = 0, enabled = 0, started = 0;

 protected:
  void Awake() override { ++awoken; }
  void OnEnable() override {
    Popup::OnEnable();
    ++enabled;
  }
  void Start() override {
    // The base step invokes onOpen, so without this call the log would never get its "open" line.
    Popup::Start();
    ++started;
  }
};

// Runs a bare SceneBase against tiny templates of its own, so that stack contents, sibling order
// and timing can be checked apart from the content of real popups. The templates write to the
// shared log, which the tests read back as the order of events.
class PopupStackTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EventCenter::GetInstance().Clear();
    GameObject* canvas = CreateCanvas("Canvas");
    safe = uikit::Fill(CreateUiObject("Safe", canvas));
    // An ordinary child that is there before any popup, used to check where popups land among
    // their siblings.
    top = CreateUiObject("TopChild", safe);
    scene = GameObject::Create("Host")->AddComponent<SceneBase>();
    Register("Popups/Plain", "Plain", false);
    Register("Popups/Animated", "Animated", true);
    Register("Popups/ShopPopup", "ShopPopup", false);
    E().resources().RegisterTemplate("Popups/NoPopup", [](GameObject* parent) {
      return CreateUiObject("NoPopup", parent);  // a template that forgot its Popup component
    });
  }
  void TearDown() override {
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
  }

  // The template runs only when a popup is opened, long after this call, so name and animated are
  // captured by value. The listeners write to the fixture's log through this.
  void Register(const std::string& path, const std::string& name, bool animated) {
    E().resources().RegisterTemplate(path, [this, name, animated](GameObject* parent) {
      GameObject* root = CreateUiObject(name, parent);
      auto* popup = root->AddComponent<ProbePopup>();
      popup->onOpen.AddListener([this, name] { log.push_back("open " + name); });
      popup->onClose.AddListener([this, name] { log.push_back("close " + name); });
      if (animated) {
        auto* animator = root->AddComponent<Animator>();
        // Closing plays the state called "Close". This one only logs, so the time the object stays
        // comes from the closing code and not from an animation.
        animator->states["Close"] = [this, name](GameObject&) { log.push_back("anim " + name); };
      }
      return root;
    });
  }

  // Opens `path` and runs frames until it is open; returns the popup (nullptr if none opened).
  ProbePopup* Open(const std::string& path, std::function<void(ProbePopup*)> cb = {}) {
    ProbePopup* got = nullptr;
    // Holds the result by reference, so it has to fire within the three frames below; cb may be
    // empty and is tested before the call.
    scene->OpenPopup<ProbePopup>(path, [&got, cb](ProbePopup* p) {
      got = p;
      if (cb) cb(p);
    });
    Frames(3);
    return got;
  }
  // Counts among the children of safe, hidden ones included, and so checks the tree independently
  // of the scene's currentPanels.
  int Panels() const {
    int n = 0;
    for (GameObject* c : safe->GetChildren())
      if (c->name == "Panel") ++n;
    return n;
  }

  GameObject* safe = nullptr;
  GameObject* top = nullptr;
  SceneBase* scene = nullptr;
  // Lines of the form "open X", "close X" and "anim X", in the order in which they happened.
  std::vector<std::string> log;
};

TEST_F(PopupStackTest, OpeningPushesPopupAndHiddenPanelAndRunsTheCallbackBeforeStart) {
  // Starting at -1 tells a callback that never ran from one that saw a counter of 0.
  int awokenAtCallback = -1, enabledAtCallback = -1, startedAtCallback = -1;
  bool sceneSetAtCallback = false;
  ProbePopup* p = Open("Popups/Plain", [&](ProbePopup* popup) {
    awokenAtCallback = popup->awoken;
    enabledAtCallback = popup->enabled;
    startedAtCallback = popup->started;
    sceneSetAtCallback = popup->parentScene.get() == scene;
  });
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(awokenAtCallback, 1);
  EXPECT_EQ(enabledAtCallback, 1);
  EXPECT_EQ(startedAtCallback, 0) << "the start step comes after the opened callback";
  EXPECT_TRUE(sceneSetAtCallback);
  EXPECT_EQ(p->started, 1);
  EXPECT_EQ(log, std::vector<std::string>{"open Plain"}) << "the base start step invokes onOpen";

  GameObject* copy = p->gameObject();
  EXPECT_EQ(copy->name, "Plain(Clone)");
  EXPECT_EQ(copy->parent(), safe);
  EXPECT_EQ(copy->GetSiblingIndex(), safe->childCount() - 1) << "drawn above everything";
  ASSERT_EQ(scene->currentPopups.size(), 1u);
  EXPECT_EQ(scene->currentPopups.back().get(), copy);
  ASSERT_EQ(scene->currentPanels.size(), 1u);
  GameObject* panel = scene->currentPanels.back().get();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->tag, "SiPanel");
  EXPECT_FALSE(panel->activeSelf()) << "the panel is never shown";
  // The panel goes to the very bottom and the popup to the very top, so the other children of safe
  // lie between the two.
  EXPECT_EQ(panel->GetSiblingIndex(), 0);
  EXPECT_EQ(GameObject::Find("Plain(Clone)"), copy);
}

TEST_F(PopupStackTest, PathsThatCannotOpenLeaveNothingOnTheStacks) {
  int childrenBefore = safe->childCount();
  int calls = 0;
  // The first path has no template at all. The second does create an object, but one without a
  // popup component, so that copy has to be taken away again.
  for (const char* path : {"Popups/DoesNotExist", "Popups/NoPopup"}) {
    SCOPED_TRACE(path);
    scene->OpenPopup<Popup>(path, [&](Popup*) { ++calls; });
    Frames(3);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(scene->currentPopups.empty());
    EXPECT_TRUE(scene->currentPanels.empty());
    EXPECT_EQ(safe->childCount(), childrenBefore) << "no panel or copy is left behind";
  }
  // Read before the last part, so it covers just the two paths of the loop, one error each.
  EXPECT_EQ(errors.size(), 2u) << "each failure is reported";

  // Without the safe-area root nothing opens either.
  safe->SetActive(false);
  // This path opens in the other tests, so only the inactive root can be what stops it here.
  scene->OpenPopup<Popup>("Popups/Plain", [&](Popup*) { ++calls; });
  Frames(3);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(scene->currentPopups.empty());
  EXPECT_TRUE(scene->currentPanels.empty());
}

TEST_F(PopupStackTest, CloseWithoutAnimatorRemovesAtOnceAndFadesThePanelOut) {
  ProbePopup* p = Open("Popups/Plain");
  ASSERT_NE(p, nullptr);
  auto copy = p->gameObject()->handle();
  // Taken before Close, which empties the stacks and would leave no way to reach the panel.
  auto panel = scene->currentPanels.back();
  p->Close();
  // Both stacks are popped inside Close, before any frame runs; destroying the objects comes
  // later.
  EXPECT_TRUE(scene->currentPopups.empty());
  EXPECT_TRUE(scene->currentPanels.empty());
  Frames(1);
  EXPECT_FALSE(copy.alive()) << "destroyed at the end of the frame of Close";
  EXPECT_TRUE(panel.alive()) << "the panel fades out over 0.2 s first";
  // Together with the frame above this makes 16 frames or 0.27 s, past the 0.2 s fade.
  Frames(15);
  EXPECT_FALSE(panel.alive());

  // The object behind the pointer is gone by now; the log belongs to the fixture and can still be
  // read.
  p = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"open Plain", "close Plain"}));
}

// The stack entry goes at once and only the object lingers, so a popup playing its close animation
// no longer counts as open. The checks at 0.45 s and 0.55 s bracket the half second.
TEST_F(PopupStackTest, CloseWithAnimatorPlaysCloseAndStaysHalfASecond) {
  ProbePopup* p = Open("Popups/Animated");
  ASSERT_NE(p, nullptr);
  auto copy = p->gameObject()->handle();
  p->Close();
  EXPECT_EQ(log.back(), "anim Animated");
  EXPECT_TRUE(scene->currentPopups.empty());
  Frames(27);  // 0.45 s
  EXPECT_TRUE(copy.alive());
  Frames(6);  // 0.55 s
  EXPECT_FALSE(copy.alive());
}

TEST_F(PopupStackTest, SecondCloseAndCloseOfADestroyedPopupDoNothing) {
  ProbePopup* a = Open("Popups/Plain");
  ProbePopup* b = Open("Popups/Animated");
  ASSERT_TRUE(a && b);
  b->Close();
  // Comes while the popup is still alive in its closing half second. If it popped again, it would
  // take the entry of the plain popup beneath.
  b->Close();
  EXPECT_EQ(scene->currentPopups.size(), 1u) << "the second Close popped nothing";
  EXPECT_EQ(std::count(log.begin(), log.end(), "close Animated"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "anim Animated"), 1);

  // CloseCurrentPopup skips an entry whose object is gone.
  auto aHandle = a->gameObject()->handle();
  // Destroying the object directly bypasses Close, so its entry stays on the stack with a dead
  // handle.
  Destroy(a->gameObject());
  Frames(1);
  ASSERT_FALSE(aHandle.alive());
  scene->CloseCurrentPopup();
  // The dead entry is passed over and not popped, so the size is still 1.
  EXPECT_EQ(scene->currentPopups.size(), 1u);
}

// Entries come off the top whichever popup closes: from [older, newer], older->Close() leaves
// [older], although older is the object that gets destroyed. Code that reads the stack after such
// a close must expect this.
TEST_F(PopupStackTest, ClosingTheOlderPopupPopsTheNewerEntries) {
  ProbePopup* older = Open("Popups/Plain");
  ProbePopup* newer = Open("Popups/Animated");
  ASSERT_TRUE(older && newer);
  auto olderObj = older->gameObject()->handle();
  auto newerObj = newer->gameObject()->handle();
  auto newerPanel = scene->currentPanels.back();
  older->Close();
  EXPECT_EQ(scene->currentPopups.size(), 1u);
  EXPECT_EQ(scene->currentPopups.back(), olderObj) << "the newer entry was popped";
  EXPECT_EQ(scene->currentPanels.size(), 1u);
  // 20 frames are 0.33 s, longer than the 0.2 s panel fade.
  Frames(20);
  EXPECT_FALSE(olderObj.alive());
  EXPECT_TRUE(newerObj.alive()) << "the newer popup itself stays open";
  EXPECT_FALSE(newerPanel.alive()) << "it was the newer panel that faded out";
}

TEST_F(PopupStackTest, APopupClosedByItsOpenerTakesOnlyItsOwnEntriesOff) {
  ProbePopup* shop = Open("Popups/Plain");
  ASSERT_NE(shop, nullptr);
  auto shopObj = shop->gameObject()->handle();
  auto shopPanel = scene->currentPanels.back();
  // Close runs inside the opened callback, so the new popup's entries must be on the stacks by
  // then; otherwise it would pop those of the popup beneath.
  ProbePopup* loading = Open("Popups/Animated", [](ProbePopup* p) { p->Close(); });  // nothing to wait for
  ASSERT_NE(loading, nullptr);
  ASSERT_EQ(scene->currentPopups.size(), 1u);
  EXPECT_EQ(scene->currentPopups.back(), shopObj) << "the popup beneath keeps its entry";
  ASSERT_EQ(scene->currentPanels.size(), 1u);
  EXPECT_EQ(scene->currentPanels.back(), shopPanel);
  // 0.67 s outlasts both the closing half second and the panel fade, so a late removal of the
  // wrong panel would show up.
  Frames(40);
  EXPECT_TRUE(shopPanel.alive());
  scene->CloseCurrentPopup();
  EXPECT_TRUE(scene->currentPopups.empty()) << "and closes as the top one";
}

TEST_F(PopupStackTest, TwoPopupsOpenedInOneFrameEachGetTheirOwnEntries) {
  std::vector<std::string> order;
  scene->OpenPopup<ProbePopup>("Popups/Plain", [&](ProbePopup* p) { order.push_back(p->gameObject()->name); });
  // Requested before any frame has run since the first request, so neither opening may mix up its
  // popup or panel with the other's.
  scene->OpenPopup<ProbePopup>("Popups/Animated", [&](ProbePopup* p) { order.push_back(p->gameObject()->name); });
  Frames(3);
  EXPECT_EQ(order, (std::vector<std::string>{"Plain(Clone)", "Animated(Clone)"}));
  EXPECT_EQ(scene->currentPopups.size(), 2u);
  EXPECT_EQ(scene->currentPanels.size(), 2u);
  EXPECT_EQ(Panels(), 2);
  // The later request ends up on top, in step with the order of the callbacks.
  EXPECT_EQ(safe->GetChild(safe->childCount() - 1)->name, "Animated(Clone)");
  EXPECT_EQ(safe->GetChild(safe->childCount() - 2)->name, "Plain(Clone)");
}

TEST_F(PopupStackTest, ShopGoesDirectlyBeneathTheTopmostChildEvenIfItsCallbackRaisesIt) {
  top->SetAsLastSibling();
  // The callback moves the shop to the top, so the scene has to settle its place after the
  // callback and not before.
  ProbePopup* shop = Open("Popups/ShopPopup", [](ProbePopup* p) { p->gameObject()->SetAsLastSibling(); });
  ASSERT_NE(shop, nullptr);
  // Read after opening, which adds children; the positions are counted back from the end.
  int n = safe->childCount();
  EXPECT_EQ(top->GetSiblingIndex(), n - 1) << "the former topmost child stays on top";
  EXPECT_EQ(shop->gameObject()->GetSiblingIndex(), n - 2);

  // Any other popup goes on top whatever its callback does.
  ProbePopup* plain = Open("Popups/Plain", [](ProbePopup* p) { p->gameObject()->SetAsFirstSibling(); });
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->gameObject()->GetSiblingIndex(), safe->childCount() - 1);
}

TEST_F(PopupStackTest, PanelFadesTowardItsShadeWithoutReachingIt) {
  // The fade runs over many frames, so it is given a handle to the image and not a plain pointer.
  auto image = MakeHandle(CreateUiObject("Fade", safe)->AddComponent<Image>());
  image->color = {0, 0, 0, 0};
  scene->StartRoutine(scene->FadeIn(image, 0.2f));
  Frames(6);  // 0.1 s: half-way
  // Half of 0.859375 is about 0.43, so alpha may lie between roughly 0.33 and 0.53.
  EXPECT_NEAR(image->alpha(), 0.859375f * 0.5f, 0.1f);
  Frames(10);
  EXPECT_LE(image->alpha(), 0.859375f) << "the shade is approached, never passed";
  // 0.78 is about 91% of the shade: the fade has to come close but need not arrive.
  EXPECT_GT(image->alpha(), 0.78f);
  EXPECT_EQ(E().routineCount(), 0u) << "the fade has ended";

  bool done = false;
  // Starts from the alpha the fade-in left behind, somewhere above 0.78, and reports its end
  // through the callback.
  scene->StartRoutine(scene->FadeOut(image, 0.2f, [&] { done = true; }));
  Frames(6);
  EXPECT_FALSE(done);
  EXPECT_GT(image->alpha(), 0.1f);
  Frames(10);
  EXPECT_TRUE(done);
  // Fading out stops short in the same way, so the check asks for nearly clear and not for 0.
  EXPECT_LT(image->alpha(), 0.15f);
}

}  // namespace
