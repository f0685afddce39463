// The shared popups as the player meets them: the retry and prompt forms, the reward popup,
// the small tip and the loading overlay, built from their real templates.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "app/BackKey.h"
#include "core/UserManager.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/ResMgr.h"
#include "ui/AnimatedButton.h"
#include "ui/LevelScene.h"
#include "ui/LoadingPopup.h"
#include "ui/SmallTip.h"
#include "ui/UiKit.h"
#include "ui/UiTemplates.h"
#include "ui/UpBar.h"
#include "ui/shared/CongratulationsPopup.h"
#include "ui/shared/RetryPopup.h"

using namespace engine;
using namespace engine::ui;
using namespace pq;

namespace {

// Opens the shared popups from their registered templates and drives them with simulated taps and
// the back key. Open puts a popup on the host scene's stacks and runs frames until its callback
// has handed over the pointer; Tap then presses a control, and Frames moves the clock on which
// animations, closing and destruction depend. Popups expected to vanish are watched through
// handles taken beforehand, since a plain pointer dangles once its object is destroyed.
class PopupSharedTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The singleton outlives a single test, so whatever an earlier test left registered is dropped
    // before this one builds its objects.
    EventCenter::GetInstance().Clear();
    // Paths such as "Popups/RetryPopup" resolve to the templates registered here, so this has to
    // precede every Open.
    RegisterUiTemplates(E().resources());
    GameObject* canvas = CreateCanvas("Canvas");
    // Opened popups become children of this root, so it must exist and be active before the first
    // Open.
    safe = uikit::Fill(CreateUiObject("Safe", canvas));
    topCanvas = CreateCanvas("TopCanvas", 10);
    host = GameObject::Create("LevelScene")->AddComponent<LevelScene>();
  }
  void TearDown() override {
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
  }

  // Returns nullptr when nothing opened, because only the callback sets the result. That callback
  // holds the local by reference, so it has to fire within the three frames run here.
  template <class T>
  T* Open(const std::string& path, std::function<void(T*)> init) {
    T* got = nullptr;
    host->OpenPopup<T>(path, [&got, init](T* p) {
      got = p;
      init(p);
    });
    Frames(3);
    return got;
  }
  // Goes through real input at the centre of the control, so whatever lies on top at that point
  // receives the tap. A failed ASSERT leaves only this helper, and the test itself goes on.
  void Tap(GameObject* go) {
    auto rect = CanvasRectOf(*go);
    ASSERT_TRUE(rect.has_value()) << go->name;
    AutomationDriver::TapAt(E(), rect->center().x, rect->center().y);
  }

  GameObject* safe = nullptr;
  GameObject* topCanvas = nullptr;
  LevelScene* host = nullptr;
};

// Retry forms are left through the Retry button and prompts through the close button, each with
// and without the quit flag.
TEST_F(PopupSharedTest, RetryAndPromptFormsAndTheirButtons) {
  struct Case {
    bool prompt;
    bool isQuit;
  };
  // The quitting prompt has to stay last: nothing in the loop takes a quit request back, so a
  // later case could still see it.
  for (Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.prompt ? "prompt" : "retry") + (c.isQuit ? ", quits" : ", closes"));
    // Local to one pass and captured by reference in the retry callback, so the popup must be gone
    // before the pass ends.
    int retries = 0;
    RetryPopup* p = Open<RetryPopup>("Popups/RetryPopup", [&](RetryPopup* popup) {
      if (c.prompt)
        popup->PromptInit("Server says no", c.isQuit);
      else
        popup->RetryInit(
            "The network is down", [&] { ++retries; }, c.isQuit);
    });
    ASSERT_NE(p, nullptr);
    auto obj = p->gameObject()->handle();
    EXPECT_EQ(p->tip->text, c.prompt ? "Server says no" : "The network is down");
    // These texts are the same in both forms; a prompt only hides the objects that carry them.
    EXPECT_EQ(p->title->text, "Network Error");
    EXPECT_EQ(p->btnText->text, "Retry");
    EXPECT_EQ(p->title->gameObject()->activeSelf(), !c.prompt) << "a prompt has no title";
    EXPECT_EQ(p->btn->gameObject()->activeSelf(), !c.prompt) << "a prompt has no Retry button";

    if (!c.prompt) {
      // A double tap sends the request again once, after the press animation's 0.1 s.
      Tap(p->btn->gameObject());
      Tap(p->btn->gameObject());
      EXPECT_EQ(retries, 0);
      // Eight frames at 60 per second are 0.133 s, just past the 0.1 s press animation. A count of
      // 2 here would mean that the second tap got through.
      Frames(8);
      EXPECT_EQ(retries, 1);
      Frames(1);
      EXPECT_FALSE(obj.alive()) << "Retry closes the popup at once (it has no animator)";
      EXPECT_TRUE(host->currentPopups.empty());
      continue;
    }
    Tap(p->closeBtn->gameObject());
    Frames(1);
    EXPECT_EQ(E().quitRequested(), c.isQuit);
    EXPECT_EQ(obj.alive(), c.isQuit) << "closing either ends the game or removes the popup at once";
    // A quitting prompt keeps its object and its stack entries. Destroy does not touch the stacks,
    // so both are emptied by hand before the next pass.
    if (obj.alive()) {
      Destroy(obj.get());
      host->currentPopups.clear();
      host->currentPanels.clear();
      Frames(1);
    }
  }
}

// Covers the way out that the table above leaves untried: a retry form dismissed by its close
// button, which must not send the request again.
TEST_F(PopupSharedTest, RetryCloseButtonWithoutQuitOnlyCloses) {
  int retries = 0;
  RetryPopup* p = Open<RetryPopup>("Popups/RetryPopup", [&](RetryPopup* popup) {
    popup->RetryInit(
        "x", [&] { ++retries; }, false);
  });
  ASSERT_NE(p, nullptr);
  auto obj = p->gameObject()->handle();
  Tap(p->closeBtn->gameObject());
  // One frame is enough, since the close button has no 0.1 s delay like Retry's.
  Frames(1);
  EXPECT_EQ(retries, 0);
  EXPECT_FALSE(obj.alive());
  EXPECT_FALSE(E().quitRequested());
}

TEST_F(PopupSharedTest, RewardPopupShowsTheAmountWithTheIconOfItsType) {
  auto sprite = [](const char* name) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    return s;
  };
  auto coins = sprite("coins"), lives = sprite("lives"), diamonds = sprite("diamonds"), own = sprite("own");
  struct Case {
    int type;
    std::shared_ptr<Sprite> icon;
    Vec2 size;
  };
  // Types 2 and 5 share the diamonds and 4 and 6 the lives; 3 and 0 have no icon of their own and
  // must leave the template's sprite and size alone.
  const Case cases[] = {{1, coins, {84, 91}}, {2, diamonds, {97, 77}}, {5, diamonds, {97, 77}}, {4, lives, {85, 67}},
                        {6, lives, {85, 67}}, {3, own, {10, 20}},      {0, own, {10, 20}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    CongratulationsPopup* p =
        Open<CongratulationsPopup>("Popups/CongratulationsPopup", [&](CongratulationsPopup* popup) {
          // Filled before Init, which picks from it: type 1 gets the first entry, types 4 and 6
          // the second, types 2 and 5 the third.
          popup->spList = {coins, lives, diamonds};
          // The marker sprite and the 10 by 20 size match no known reward, so an untouched icon
          // can be told from a replaced one.
          popup->awardIcon->sprite = own;
          RectOf(popup->awardIcon->gameObject())->sizeDelta = {10, 20};
          popup->Init(30, c.type, nullptr);
        });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title->text, "Congratulation");
    EXPECT_EQ(p->awardNum->text, "+30");
    // Compares the shared pointers, so it must be the very same sprite and not just one with an
    // equal name.
    EXPECT_EQ(p->awardIcon->sprite, c.icon);
    EXPECT_EQ(RectOf(p->awardIcon->gameObject())->sizeDelta, c.size);
    Destroy(p->gameObject());
    host->currentPopups.clear();
    Frames(1);
  }
}

TEST_F(PopupSharedTest, RewardOkRunsTheCallbackRefreshesTheTopBarIfAnyAndCloses) {
  for (bool withBar : {false, true}) {
    SCOPED_TRACE(withBar ? "with a top bar" : "without a top bar");
    UpBar* bar = nullptr;
    if (withBar) {
      bar = BuildUpBar(safe)->GetComponent<UpBar>();
      bar->userManager = std::make_shared<UserManager>();
      bar->userManager->life = 30;
      bar->userManager->goldNum = 7;
      bar->refreshLife = [](std::function<void(int)>) {};
      Frames(1);
      // Written after the bar's first frame, so only a later refresh can replace the marker.
      bar->goldNum->text = "stale";
    }
    int calls = 0;
    CongratulationsPopup* p = Open<CongratulationsPopup>(
        "Popups/CongratulationsPopup", [&](CongratulationsPopup* popup) { popup->Init(30, 1, [&] { ++calls; }); });
    ASSERT_NE(p, nullptr);
    auto obj = p->gameObject()->handle();
    Tap(p->okBtn->gameObject());
    // No frame has run since the tap, so Ok must call back at once and not after a delay as Retry
    // does.
    EXPECT_EQ(calls, 1);
    if (bar) {
      EXPECT_NE(bar->goldNum->text, "stale") << "the top bar was refreshed";
    }
    // 40 frames are 0.67 s, enough for the close animation and for the gold count to reach 7.
    Frames(40);
    if (bar) {
      EXPECT_EQ(bar->goldNum->text, "7") << "and counted up to the balance";
    }
    EXPECT_FALSE(obj.alive()) << "closed (after its close animation)";
    EXPECT_TRUE(host->currentPopups.empty());
    if (bar) Destroy(bar->gameObject());
    Frames(1);
  }
}

// The buy button opens the popup without calling Init, so Ok has to work with no callback handed
// over.
TEST_F(PopupSharedTest, RewardPopupOpenedWithoutInitStillClosesOnOk) {
  host->OnBuyCoinButton();
  Frames(3);
  // No opened callback delivers the pointer here, so the copy is found by its template name plus
  // "(Clone)".
  GameObject* popup = GameObject::Find("CongratulationsPopup(Clone)");
  ASSERT_NE(popup, nullptr);
  auto obj = popup->handle();
  Tap(popup->FindChild("Window/OkBtn"));
  Frames(40);
  EXPECT_FALSE(obj.alive());
}

// The checks bracket the 1.15 s life: the first strip is alive at 1.0 s, the second at 1.08 s, and
// each is gone by 1.18 s, counted from its own request.
TEST_F(PopupSharedTest, SmallTipsOverlapAndEachGoes115SecondsAfterItsRequest) {
  auto show = [this] {
    SmallTip* tip = ResMgr::GetInstance().LoadRes<SmallTip>("Prefab/SmallTip", topCanvas);
    EXPECT_NE(tip, nullptr);
    tip->Show(10003);
    return tip;
  };
  SmallTip* first = show();
  auto firstObj = first->gameObject()->handle();
  EXPECT_EQ(first->tipText->text, "No Ads.");
  EXPECT_EQ(first->canvasGroup->alpha, 0);
  Frames(24);  // 0.4 s: faded in
  EXPECT_NEAR(first->canvasGroup->alpha, 1, 0.01);
  Frames(6);  // 0.5 s
  // Requested 0.5 s after the first, so it is due to go at 1.65 s on the first strip's clock.
  SmallTip* second = show();
  auto secondObj = second->gameObject()->handle();
  Frames(30);  // 1.0 s
  EXPECT_TRUE(firstObj.alive() && secondObj.alive()) << "both strips are shown at once";
  Frames(11);  // 1.18 s
  EXPECT_FALSE(firstObj.alive());
  EXPECT_TRUE(secondObj.alive());
  Frames(24);  // 1.08 s after the second request
  EXPECT_TRUE(secondObj.alive());
  Frames(6);  // 1.18 s after it
  EXPECT_FALSE(secondObj.alive());
}

TEST_F(PopupSharedTest, LoadingOverlayTakesTapsUntilItIsClosed) {
  int behind = 0;
  // Must lie under the tap point, or the first check would pass even without an overlay; the last
  // tap at the same point shows that it does.
  uikit::AddButton("Behind", safe, "", {0.5f, 0.5f}, {0, 0}, {400, 400}, [&] { ++behind; });
  LoadingPopup* loading = Open<LoadingPopup>("Popups/LoadingPopup", [](LoadingPopup*) {});
  ASSERT_NE(loading, nullptr);
  AutomationDriver::TapAt(E(), 540, 960);
  EXPECT_EQ(behind, 0) << "the overlay covers the screen";
  loading->Close();
  Frames(1);
  AutomationDriver::TapAt(E(), 540, 960);
  EXPECT_EQ(behind, 1) << "gone at once when closed";
}

// The back key goes to the popup on top only: the loading overlay keeps it (its call is
// still out) without passing it to the popup beneath; a retry popup closes; a prompt that
// ends the game ends it; with nothing open outside the home scene and a level, it quits.
TEST_F(PopupSharedTest, BackKeyGoesToTheTopPopupOnly) {
  // Opened first so that it lies beneath the overlay; without the quit flag, the back key can only
  // close it.
  RetryPopup* retry = Open<RetryPopup>("Popups/RetryPopup", [](RetryPopup* p) { p->RetryInit("down", {}, false); });
  LoadingPopup* loading = Open<LoadingPopup>("Popups/LoadingPopup", [](LoadingPopup*) {});
  ASSERT_TRUE(retry && loading);
  auto retryObj = retry->gameObject()->handle();
  OnBackKey();
  Frames(1);
  EXPECT_EQ(host->currentPopups.size(), 2u) << "the overlay stays, and so does the popup beneath it";
  loading->Close();
  Frames(1);
  OnBackKey();
  Frames(1);
  EXPECT_FALSE(retryObj.alive());
  EXPECT_TRUE(host->currentPopups.empty());
  EXPECT_FALSE(E().quitRequested());

  // Comes after the check that no quit was requested, since this prompt makes the back key request
  // one.
  Open<RetryPopup>("Popups/RetryPopup", [](RetryPopup* p) { p->PromptInit("suspended", true); });
  OnBackKey();
  EXPECT_TRUE(E().quitRequested()) << "as the prompt's close button";
}

TEST_F(PopupSharedTest, BackKeyWithNothingOpenOutsideTheHomeSceneAndALevelQuits) {
  // With no popup to take the key, the quit is requested within the call, before any frame runs.
  OnBackKey();
  EXPECT_TRUE(E().quitRequested());
}

}  // namespace
