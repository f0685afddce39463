// The home scene: its layout, the level caption on each arrival, the five red-dot rules and
// the two popup stacks it carries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/CDTime.h"
#include "framework/EventCenter.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "home/HomeScene.h"
#include "scenes/HomePopupTemplates.h"
#include "ui/HomeRedDots.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"
#include "ui/UiKit.h"
#include "ui/UiTemplates.h"
#include "ui/UpBar.h"

using namespace engine;
using namespace engine::ui;
using namespace pq;

namespace {

// Runs without the engine fixture, since the rules take all they need as arguments: the user's
// data, plus the countdown for the wheel and the chest. The manager starts without wheel, shop or
// task data, and each of those rules is asked once in that state, so a rule has to answer false on
// absent data before it reads from it.
TEST(HomeRedDotsTest, EachRuleHoldsOnlyForItsState) {
  auto um = std::make_shared<UserManager>();
  EXPECT_TRUE(HomeRedDots::Account(*um)) << "no account bound";
  um->status = 1;
  EXPECT_FALSE(HomeRedDots::Account(*um));

  EXPECT_FALSE(HomeRedDots::Lucky(*um, 0)) << "no wheel data yet";
  um->luckyPopupData = std::make_shared<LuckyPopupData>();
  struct Lucky {
    int current, max, cd;
    bool shown;
  };
  // The last row fixes two edges. A count of 6 against a maximum of 5 still lights the dot, so the
  // rule may not be written as "current below maximum"; and a countdown of -3 counts as finished
  // just as 0 does. In the third row a countdown of 1 is enough to keep the dot dark although the
  // count is 1 of 5.
  for (Lucky c : {Lucky{1, 5, 0, true}, Lucky{5, 5, 0, false}, Lucky{1, 5, 1, false}, Lucky{6, 5, -3, true}}) {
    um->luckyPopupData->currentCount = c.current;
    um->luckyPopupData->maxCount = c.max;
    EXPECT_EQ(HomeRedDots::Lucky(*um, c.cd), c.shown) << c.current << "/" << c.max << " cd " << c.cd;
  }

  EXPECT_FALSE(HomeRedDots::Shop(*um)) << "no shop list yet";
  um->storeInfo = std::make_shared<CurrencyStoreInfo>();
  // A store that exists but has no goods in it is a separate state from no store at all, and gives
  // the same answer.
  EXPECT_FALSE(HomeRedDots::Shop(*um));
  CurrencyStoreltemData good;
  // The price is text, so the number is given as a string here.
  good.goodsPrice = "3";
  good.currentVodNum = 1;
  um->storeInfo->cenDic.Add("g1", good);
  EXPECT_TRUE(HomeRedDots::Shop(*um)) << "adverts left on a centre good";

  struct Chest {
    int cd;
    bool canChest, shown;
  };
  // Both conditions are needed: the first row meets them, and each of the other two breaks one of
  // them, so neither can be dropped from the rule unnoticed.
  for (Chest c : {Chest{0, true, true}, Chest{1, true, false}, Chest{0, false, false}}) {
    um->canChest = c.canChest;
    EXPECT_EQ(HomeRedDots::Chest(*um, c.cd), c.shown) << "cd " << c.cd << " canChest " << c.canChest;
  }

  EXPECT_FALSE(HomeRedDots::Task(*um)) << "no task list yet";
  um->allTask = std::make_shared<AllTask>();
  // Progress of 2 against a condition of 3 must leave the dot dark; raising the stored entry to 3
  // of 3 below is the first value that lights it.
  TaskItemData task;
  task.currentNum = 2;
  task.taskCondition = 3;
  um->allTask->dayTasks.Add(1, task);
  EXPECT_FALSE(HomeRedDots::Task(*um));
  // The change goes to the entry inside the list, reached by its key 1, because that is what the
  // rule reads, not the local task.
  um->allTask->dayTasks[1].currentNum = 3;
  EXPECT_TRUE(HomeRedDots::Task(*um));
}

// Gives each test a registered home scene and a root whose user is on level 4, with both
// countdowns at zero. A test sets the user's data through um, calls Arrive to load the scene, then
// changes data and triggers events to see which parts of the open screen follow.
class HomeSceneTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The event center is shared by the whole process, so listeners left by an earlier test would
    // answer this test's events; it is cleared here and again in TearDown.
    EventCenter::GetInstance().Clear();
    // Templates and the scene are registered before the first Arrive, which loads the scene by its
    // name.
    RegisterUiTemplates(E().resources());
    RegisterHomeScene(E().scenes());
    // A root that never starts a session: its object stays inactive.
    GameObject* rootObject = GameObject::Create("Root");
    // Comes before AddComponent, so that GameRoot is at no moment on an active object.
    rootObject->SetActive(false);
    // Arrive loads a scene, some tests do so several times, and root and um are used afterwards,
    // so the object has to outlive each load.
    rootObject->DontDestroyOnLoad();
    root = rootObject->AddComponent<GameRoot>();
    root->userManager = std::make_shared<UserManager>();
    // Set by hand, because this root does not go through its normal start. TearDown clears it
    // again, as it is a plain static pointer that would outlast the object.
    GameRoot::Instance = root;
    // Shares the manager with the root, so what a test writes through um is what the scene reads.
    um = root->userManager;
    um->passLevel = 4;
    RegisterHomePopupTemplates(E().resources());
    // The countdowns sit in a singleton and keep the value an earlier test gave them, such as the
    // 15 set in one test below. At zero the wheel and chest dots depend on the user's data alone.
    CDTime::GetInstance()->luckyCD = 0;
    CDTime::GetInstance()->chestCD = 0;
  }
  void TearDown() override {
    PlayerPrefs::DeleteKey("Lang");  // the other tests read English
    GameRoot::Instance = nullptr;
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
  }
  // Loads the scene and runs two frames so that its components have started. Returns null if the
  // scene did not come up, which the callers check. A second call replaces the scene: pointers
  // from the first are then dead and have to be fetched again.
  HomeScene* Arrive() {
    E().scenes().LoadScene("HomeScene");
    Frames(2);
    return HomeScene::Instance.get();
  }
  // Takes a position from HomeRedDots and reads the dot's own switch. The dot must still exist;
  // where a test destroys one, it asks the handle with alive() instead.
  bool Dot(HomeScene* home, int position) { return home->redDots[position]->activeSelf(); }

  GameRoot* root = nullptr;
  std::shared_ptr<UserManager> um;
  // The popups the "LevelScene" host shows, by name: where the level offer goes.
  std::vector<std::string> HostPopups() {
    std::vector<std::string> names;
    // Needs a loaded home scene, since the host is looked up by name and used at once. A handle
    // can outlast its popup in the list, so dead ones are passed over before their name is read.
    for (auto& h : GameObject::Find("LevelScene")->GetComponent<LevelScene>()->currentPopups)
      if (h.alive()) names.push_back(h->name);
    return names;
  }
};

TEST_F(HomeSceneTest, LayoutHasTheHostsTheBarAndFiveRedDotsOnTheCanvas) {
  HomeScene* home = Arrive();
  ASSERT_NE(home, nullptr);
  EXPECT_NE(GameObject::Find("LevelScene")->GetComponent<LevelScene>(), nullptr);
  EXPECT_NE(GameObject::Find("TopCanvas"), nullptr) << "small tips go there";
  GameObject* safe = GameObject::Find("Safe");
  ASSERT_NE(safe, nullptr);
  EXPECT_EQ(home->parent.get(), safe);

  GameObject* bar = GameObject::Find("UpBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->parent(), safe) << "the shop is placed relative to the bar under the safe-area root";
  // Heights are measured from the bottom of the canvas, so y + height is the upper edge: the bar's
  // must coincide with the canvas top, and the content's must lie 153 lower.
  Rect barRect = *CanvasRectOf(*bar);
  EXPECT_FLOAT_EQ(barRect.y + barRect.height, Canvas::kHeight);
  EXPECT_FLOAT_EQ(barRect.height, 153);
  Rect content = *CanvasRectOf(*GameObject::Find("Home"));
  EXPECT_FLOAT_EQ(content.y + content.height, Canvas::kHeight - 153) << "the content starts beneath the bar";

  // Stops the test on a wrong count, because the loop below indexes all five.
  ASSERT_EQ(home->redDots.size(), 5u);
  // Listed in the order of redDots: the dot at index i has to hang on the button at index i.
  // Reordering one without the other would light the wrong button.
  const char* buttons[] = {"AccountBtn", "LuckyBtn", "ShopBtn", "ChestBtn", "TaskBtn"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(home->redDots[i].alive());
    EXPECT_EQ(home->redDots[i]->parent()->name, buttons[i]);
  }
  for (const char* name : {"AccountBtn", "LuckyBtn", "ShopBtn", "ChestBtn", "TaskBtn", "PayPalBtn", "SettingsBtn",
                           "SoundBtn", "MusicBtn", "PlayBtn", "LevelText"}) {
    SCOPED_TRACE(name);
    GameObject* g = GameObject::Find(name);
    ASSERT_NE(g, nullptr);
    Rect r = *CanvasRectOf(*g);
    // The whole rectangle is checked, not just its origin, so a button that sticks out over the
    // right edge or reaches up under the bar fails as well.
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= Canvas::kWidth && r.y + r.height <= Canvas::kHeight - 153)
        << "on screen, beneath the bar";
  }
  EXPECT_EQ(GameObject::Find("PlayBtn")->FindChild("Text")->GetComponent<Text>()->text, "PLAY");
}

TEST_F(HomeSceneTest, FirstArrivalShowsTheLevelWithoutAnOfferLaterArrivalsOffer) {
  HomeScene* home = Arrive();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->levelText->text, "Level 4");
  // The flag lives on the root, which survives scene loads. The first arrival leaves it false, and
  // that is what makes the second arrival below offer a level.
  EXPECT_FALSE(root->isFirstIn);
  EXPECT_TRUE(HostPopups().empty());

  // Without a life the offer of the next level is the lives popup.
  um->passLevel = 5;
  home = Arrive();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->levelText->text, "Level 5");
  EXPECT_EQ(HostPopups(), std::vector<std::string>{"BuyLivesPopup(Clone)"});

  um->passLevel = 6;
  // The caption is checked with no frame in between, so the listener has to act inside the trigger
  // call.
  EventCenter::GetInstance().EventTrigger("UpdateHomeLevel");
  EXPECT_EQ(home->levelText->text, "Level 6") << "the caption follows the event";
}

TEST_F(HomeSceneTest, LevelCaptionAndFullLivesAreInThePlayersLanguage) {
  auto setLang = [](int32_t code) { PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", code); };
  // With lives at their maximum the bar's time text shows the word for full, which is the text
  // compared below.
  um->life = um->maxLife;
  struct Case {
    int32_t lang;
    const char* caption;
    const char* full;
  };
  // Language 0 comes last on purpose of the steps that follow: the screen is then in English, so
  // the switch to 1 after the loop really has to replace both texts.
  const Case cases[] = {{1, "关卡 4", "已满"}, {2, "關卡 4", "已滿"}, {0, "Level 4", "Full"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Lang " + std::to_string(c.lang));
    setLang(c.lang);
    HomeScene* home = Arrive();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->levelText->text, c.caption);
    auto* bar = GameObject::Find("UpBar")->GetComponent<UpBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->liveTime->text, c.full);
  }

  // The open screen takes the new language when it fills its texts again: the caption on
  // its event, the bar on the next announced player state.
  setLang(1);
  EventCenter::GetInstance().EventTrigger("UpdateHomeLevel");
  EventCenter::GetInstance().EventTrigger(UserManager::kStateChanged);
  EXPECT_EQ(HomeScene::Instance->levelText->text, "关卡 4");
  EXPECT_EQ(GameObject::Find("UpBar")->GetComponent<UpBar>()->liveTime->text, "已满");
}

TEST_F(HomeSceneTest, TheBannerShowsWhileTheHomeSceneIsUp) {
  pqtest::NoNetworks noNetworks;
  GameObject* adsObject = GameObject::Create("KoraAdsManager");
  auto* ads = adsObject->AddComponent<KoraAdsManager>();
  std::vector<std::string> log;
  auto banner = std::make_shared<pqtest::FakeBannerWorker>();
  // The worker keeps a plain pointer to this local log, so the manager holding the worker is
  // destroyed before the test ends.
  banner->script.log = &log;
  banner->script.name = "banner";
  pqtest::Adopt(ads->bannerManager, banner);
  // Set before arriving, since the banner is asked for while the scene comes up.
  root->isOpenAds = true;

  ASSERT_NE(Arrive(), nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"show banner"});
  // An empty scene is enough: loading it takes the home scene down, and that is what must hide the
  // banner.
  E().scenes().Register("Elsewhere", [] {});
  E().scenes().LoadScene("Elsewhere");
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"show banner", "hide banner"})) << "leaving the home scene hides it";
  engine::Destroy(adsObject);
  Frames(1);
  // The static handle is emptied too, so that a later test does not start with one that refers to
  // this manager.
  KoraAdsManager::Instance = {};
}

TEST_F(HomeSceneTest, StartLightsTheDotsWhoseRulesHoldAndEventsReevaluateThem) {
  // Status 0 means no account is bound, which lights the first dot; a wheel at 2 of 5 with a zero
  // countdown lights the second.
  um->status = 0;
  um->luckyPopupData = std::make_shared<LuckyPopupData>();
  um->luckyPopupData->maxCount = 5;
  um->luckyPopupData->currentCount = 2;
  um->canChest = false;
  HomeScene* home = Arrive();
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(Dot(home, HomeRedDots::kAccount));
  EXPECT_TRUE(Dot(home, HomeRedDots::kLucky));
  EXPECT_FALSE(Dot(home, HomeRedDots::kShop)) << "no shop list";
  EXPECT_FALSE(Dot(home, HomeRedDots::kChest));
  EXPECT_FALSE(Dot(home, HomeRedDots::kTask)) << "no task list was fetched";

  // Changing the data does not move a dot by itself; the event that follows makes the scene ask
  // the rule again.
  um->status = 1;
  EventCenter::GetInstance().EventTrigger("CheckAccountRedDot");
  EXPECT_FALSE(Dot(home, HomeRedDots::kAccount));
  EXPECT_TRUE(Dot(home, HomeRedDots::kLucky)) << "each event re-evaluates its own dot only";

  // The wheel is still at 2 of 5, so the running countdown alone turns its dot off.
  CDTime::GetInstance()->luckyCD = 15;
  EventCenter::GetInstance().EventTrigger("CheckLuckyRedDot");
  EXPECT_FALSE(Dot(home, HomeRedDots::kLucky)) << "the wheel is pausing";

  um->canChest = true;
  EventCenter::GetInstance().EventTrigger("CheckChestRedDot");
  EXPECT_TRUE(Dot(home, HomeRedDots::kChest));

  // The task dot waits for a fresh task list; without one (no server here) it stays as it was.
  um->allTask = std::make_shared<AllTask>();
  TaskItemData claimable;
  // At 1 of 1 the rule itself would hold, so a dot that stays dark shows that this event does not
  // settle for the stored list.
  claimable.currentNum = claimable.taskCondition = 1;
  um->allTask->dayTasks.Add(1, claimable);
  EventCenter::GetInstance().EventTrigger("CheckTaskRedDot");
  EXPECT_FALSE(Dot(home, HomeRedDots::kTask));

  // A rule whose dot is gone does nothing.
  Destroy(home->redDots[HomeRedDots::kChest].get());
  // The frame lets the destruction take place, so that the handle is dead when the event comes.
  Frames(1);
  um->canChest = false;
  EventCenter::GetInstance().EventTrigger("CheckChestRedDot");
  // The scene keeps the dead handle in its list, so positions of the other dots do not shift; code
  // that walks the list has to ask alive() first.
  EXPECT_FALSE(home->redDots[HomeRedDots::kChest].alive());
}

// The counterpart of the task event above: an announced change is judged from what the user
// manager already holds, so even the task dot lights with no server to answer.
TEST_F(HomeSceneTest, AnAnnouncedStateReevaluatesTheLevelAndEveryDotWithoutAFetch) {
  um->status = 0;
  um->canChest = false;
  HomeScene* home = Arrive();
  ASSERT_NE(home, nullptr);
  // These four assertions pin the opposite of what is expected after the announcement, so each
  // later check proves a change and not a state that was there from the start.
  ASSERT_TRUE(Dot(home, HomeRedDots::kAccount));
  ASSERT_FALSE(Dot(home, HomeRedDots::kLucky));
  ASSERT_FALSE(Dot(home, HomeRedDots::kChest));
  ASSERT_FALSE(Dot(home, HomeRedDots::kTask));

  um->status = 1;
  um->passLevel = 12;
  um->luckyPopupData = std::make_shared<LuckyPopupData>();
  um->luckyPopupData->maxCount = 5;
  um->canChest = true;
  um->allTask = std::make_shared<AllTask>();
  TaskItemData claimable;
  claimable.currentNum = claimable.taskCondition = 1;
  um->allTask->dayTasks.Add(1, claimable);
  UserManager::AnnounceChange();
  EXPECT_EQ(home->levelText->text, "Level 12");
  EXPECT_FALSE(Dot(home, HomeRedDots::kAccount));
  EXPECT_TRUE(Dot(home, HomeRedDots::kLucky));
  EXPECT_TRUE(Dot(home, HomeRedDots::kChest));
  EXPECT_TRUE(Dot(home, HomeRedDots::kTask)) << "from the stored task list";
}

TEST_F(HomeSceneTest, ListenersOfAnEarlierArrivalDoNothing) {
  HomeScene* first = Arrive();
  // The handle is taken while the first scene lives. After the second arrival the plain pointer
  // may not be used, but the handle can still tell that the object is gone.
  auto firstHandle = MakeHandle(first);
  HomeScene* second = Arrive();
  ASSERT_FALSE(firstHandle.alive());
  um->passLevel = 9;
  // Triggers every red-dot event, since a listener that the first scene left behind would reach
  // into a destroyed object on any of them.
  for (const char* event : HomeRedDots::kEvents) EventCenter::GetInstance().EventTrigger(event);
  EventCenter::GetInstance().EventTrigger("UpdateHomeLevel");
  EXPECT_EQ(second->levelText->text, "Level 9");
  um->passLevel = 10;
  UserManager::AnnounceChange();
  EXPECT_EQ(second->levelText->text, "Level 10");
}

TEST_F(HomeSceneTest, HomePopupsAndHostPopupsKeepSeparateStacks) {
  HomeScene* home = Arrive();
  LevelScene* host = GameObject::Find("LevelScene")->GetComponent<LevelScene>();
  // A bare popup under the path the settings button loads keeps the test to the stacks. The root
  // inside the lambda is the popup's own object and hides the fixture's member of that name.
  E().resources().RegisterTemplate("Popups/SettingsPopup", [](GameObject* parent) {
    GameObject* root = uikit::Fill(CreateUiObject("SettingsPopup", parent));
    root->AddComponent<Popup>();
    return root;
  });
  home->OnSettingsButtonPressed();
  host->OnHintButton();
  // Both popups are requested before any frame runs, so they come up side by side, and each has to
  // land in the stack of the scene that asked for it.
  Frames(3);
  // The sizes are asserted because back() on an empty list is undefined.
  ASSERT_EQ(home->currentPopups.size(), 1u);
  ASSERT_EQ(host->currentPopups.size(), 1u);
  EXPECT_EQ(home->currentPopups.back()->name, "SettingsPopup(Clone)");
  EXPECT_EQ(host->currentPopups.back()->name, "HintPopup(Clone)");
  host->CloseCurrentPopup();
  EXPECT_TRUE(host->currentPopups.empty());
  EXPECT_EQ(home->currentPopups.size(), 1u) << "the home scene's stack is untouched";
  home->CloseCurrentPopup();
  EXPECT_TRUE(home->currentPopups.empty());
}

TEST_F(HomeSceneTest, AccountAndGiftButtonsOpenTheirScreens) {
  std::vector<int32_t> tips;
  // Collects the tips instead of showing them; the list has to be empty at the end, which shows
  // that the gift button opened its popup rather than answering with a tip.
  root->screens.showSmallTip = [&tips](int32_t id) { tips.push_back(id); };
  HomeScene* home = Arrive();
  um->isActivation = false;  // the gift card is not activated yet: its conditions come first
  for (const char* name : {"AccountPopup", "PayPalPopup"}) {
    E().resources().RegisterTemplate(std::string("Popups/") + name, [name](GameObject* parent) {
      GameObject* popup = uikit::Fill(CreateUiObject(name, parent));
      popup->AddComponent<Popup>();
      return popup;
    });
  }
  for (const char* button : {"AccountBtn", "PayPalBtn"}) {
    // Taps the centre of the button's rectangle on the canvas, so the way from pointer to handler
    // is tested too, not just the handler.
    auto rect = CanvasRectOf(*GameObject::Find(button));
    AutomationDriver::TapAt(E(), rect->center().x, rect->center().y);
    Frames(12);  // an animated button acts 0.1 s after the tap
  }
  // The second popup joins the first instead of replacing it, and the list runs from oldest to
  // newest.
  ASSERT_EQ(home->currentPopups.size(), 2u);
  EXPECT_EQ(home->currentPopups[0]->name, "AccountPopup(Clone)");
  EXPECT_EQ(home->currentPopups[1]->name, "PayPalPopup(Clone)");
  EXPECT_TRUE(tips.empty());
}

}  // namespace
