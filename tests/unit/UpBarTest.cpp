// The home top bar: counting numbers, the "Full" state and the life countdown with its
// server refresh, the shop shortcut, and its refresh when the player state is announced, down
// to a chest opened on the real server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "app/GameSetup.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "platform/DesktopHelper.h"
#include "tests/unit/ServerTestClient.h"
#include "ui/LevelScene.h"
#include "ui/Popup.h"
#include "ui/UiKit.h"
#include "ui/UpBar.h"

using namespace engine;
using namespace engine::ui;
using namespace pq;

namespace {

// The bar under test reads its numbers from `um`, which the test shares and writes to directly.
// The server is replaced by a function that copies `serverLife` and `serverCountDown` into `um`
// and counts how often it was asked.
class UpBarTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The event centre is a single shared object that outlives a test, so listeners left from
    // another one are removed before the bar registers its own, and again in TearDown.
    EventCenter::GetInstance().Clear();
    GameObject* canvas = CreateCanvas("Canvas");
    safe = uikit::Fill(CreateUiObject("Safe", canvas));
    host = GameObject::Create("LevelScene")->AddComponent<LevelScene>();
    // A bare popup stands in for the real shop, registered under the path by which the bar opens
    // it.
    E().resources().RegisterTemplate("Popups/ShopPopup", [](GameObject* parent) {
      GameObject* root = uikit::Fill(CreateUiObject("ShopPopup", parent));
      root->AddComponent<Popup>();
      return root;
    });
    um = std::make_shared<UserManager>();
    bar = BuildUpBar(safe)->GetComponent<UpBar>();
    bar->userManager = um;
    // The server's answer: the life state the test puts into `serverLife`.
    bar->refreshLife = [this](std::function<void(int)> done) {
      ++refreshes;
      // The new state has to be in `um` before `done` runs, since the callback is passed only the
      // life count and the countdown is read from `um`.
      um->life = serverLife;
      um->nextRecoveryCountDown = serverCountDown;
      done(um->life);
    };
  }
  void TearDown() override {
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
  }
  // Runs whole seconds of frames.
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

  GameObject* safe = nullptr;
  LevelScene* host = nullptr;
  UpBar* bar = nullptr;
  std::shared_ptr<UserManager> um;
  int refreshes = 0;
  int serverLife = 30;
  int serverCountDown = 0;
};

// The countdown is held in milliseconds: 125000 is 125 seconds, shown as 02:05, and each second
// takes off 1000. While time is left the server is not asked.
TEST_F(UpBarTest, CountdownShowsMinutesAndSecondsAndTicksEverySecond) {
  um->life = 5;
  um->nextRecoveryCountDown = 125000;
  Frames(1);
  EXPECT_EQ(bar->liveTime->text, "02:05");
  EXPECT_TRUE(bar->isUpdateLife);
  EXPECT_EQ(bar->minutes, 2);
  EXPECT_EQ(bar->seconds, 5);
  Seconds(1);
  EXPECT_EQ(bar->liveTime->text, "02:04");
  EXPECT_EQ(bar->nextRecoveryCountDown, 124000);
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(bar->liveBtn->interactable);
  EXPECT_EQ(bar->liveBtn->GetComponent<CanvasGroup>()->alpha, 1);
}

// Half a second holds no whole second, so 00:00 appears at once, yet the question waits for the
// running second to end. After 51 frames it has not ended; after 63 it has.
TEST_F(UpBarTest, LastSecondShowsZeroThenAsksTheServer) {
  um->life = 5;
  um->nextRecoveryCountDown = 500;
  serverLife = 6;
  serverCountDown = 90000;
  Frames(1);
  EXPECT_EQ(bar->liveTime->text, "00:00");
  EXPECT_EQ(refreshes, 0);
  Frames(50);
  EXPECT_EQ(refreshes, 0) << "not before the second is over";
  Frames(12);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(bar->liveNum->text, "6") << "the new count is shown";
  EXPECT_EQ(bar->liveTime->text, "01:30") << "and the countdown runs again from the server's time";
  Seconds(1);
  EXPECT_EQ(bar->liveTime->text, "01:29");
}

// A count of 0 or -1 asks the server once and at once, while anything lower ends the countdown
// quietly. Two more seconds of frames show that neither kind asks again.
TEST_F(UpBarTest, CountsAtOrBelowZeroEndTheCountdownAndOnlyZeroOrMinusOneAsk) {
  struct Case {
    int countDown;
    int refreshes;
  };
  for (Case c : {Case{0, 1}, Case{-1, 1}, Case{-2, 0}, Case{-5000, 0}}) {
    SCOPED_TRACE(c.countDown);
    refreshes = 0;
    serverLife = 4;
    // A 0 here would make the answer itself a reason to ask again, and the expected single refresh
    // would not hold.
    serverCountDown = -2;  // the refreshed countdown ends without asking again
    um->life = 3;
    um->nextRecoveryCountDown = c.countDown;
    // Called directly, so the number of refreshes can be checked before any frame of this case has
    // run.
    bar->UpdateLife();
    EXPECT_EQ(refreshes, c.refreshes) << "asked at once";
    EXPECT_FALSE(bar->isUpdateLife);
    Seconds(2);
    EXPECT_EQ(refreshes, c.refreshes) << "and never again by itself";
  }
}

// Thirty lives are full, and that wins over the 60 seconds still waiting in `um`. The countdown is
// neither shown nor run down.
TEST_F(UpBarTest, FullLivesShowFullWithADimmedButtonThatDoesNotReact) {
  um->life = 30;
  um->nextRecoveryCountDown = 60000;
  Frames(1);
  EXPECT_EQ(bar->liveTime->text, "Full");
  EXPECT_FALSE(bar->isUpdateLife);
  EXPECT_FLOAT_EQ(bar->liveBtn->GetComponent<CanvasGroup>()->alpha, 0.6f);
  EXPECT_FALSE(bar->liveBtn->interactable);
  auto rect = CanvasRectOf(*bar->liveBtn->gameObject());
  ASSERT_TRUE(rect);
  // A real tap at the button's centre goes through the hit test, which calling its handler would
  // skip.
  AutomationDriver::TapAt(E(), rect->center().x, rect->center().y);
  Frames(3);
  EXPECT_TRUE(host->currentPopups.empty()) << "the dimmed lives button opens nothing";
  Seconds(2);
  EXPECT_EQ(refreshes, 0);

  // Lives spent while the bar is up: a refresh starts the countdown.
  um->life = 29;
  bar->UpdateUpBar();
  EXPECT_EQ(bar->liveTime->text, "01:00");
  EXPECT_TRUE(bar->liveBtn->interactable);
  EXPECT_EQ(bar->liveBtn->GetComponent<CanvasGroup>()->alpha, 1);
}

// The lives are filled without telling the bar. It finds out at its next tick and stops before
// writing a new time.
TEST_F(UpBarTest, LivesFilledDuringTheCountdownStopIt) {
  um->life = 29;
  um->nextRecoveryCountDown = 10000;
  Frames(1);
  EXPECT_EQ(bar->liveTime->text, "00:10");
  um->life = 30;
  Seconds(1);
  EXPECT_FALSE(bar->isUpdateLife);
  EXPECT_EQ(bar->liveTime->text, "00:10") << "the countdown stops where it was";
  EXPECT_EQ(refreshes, 0);
}

// The count runs for half a second. At the halfway point the test only asks for something between
// the ends, so it does not depend on the easing; after 35 frames the count must be finished.
TEST_F(UpBarTest, NumbersCountUpFromZeroOnEveryRefresh) {
  um->life = 30;
  um->goldNum = 1000;
  um->diamondNum = 48;
  Frames(15);  // 0.25 s of 0.5
  int mid = std::stoi(bar->goldNum->text);
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 1000);
  Frames(20);
  EXPECT_EQ(bar->goldNum->text, "1000");
  EXPECT_EQ(bar->diamondNum->text, "48");
  EXPECT_EQ(bar->liveNum->text, "30");

  um->goldNum = 200;
  // The final value is written first and the count from 0 begins with the following frames, so the
  // text is 200, then lower, then 200 again.
  bar->UpdateUpBar();
  EXPECT_EQ(bar->goldNum->text, "200") << "the value is written before the count starts";
  Frames(6);
  EXPECT_LT(std::stoi(bar->goldNum->text), 200) << "counting from 0 again";
  Frames(30);
  EXPECT_EQ(bar->goldNum->text, "200");
}

// The handler is called directly here, so what stops the second shop is the popup already on the
// host and not the state of the button.
TEST_F(UpBarTest, ShopShortcutOpensOneShopOnTheHost) {
  um->life = 30;
  Frames(1);
  bar->OnSkipShop();
  Frames(3);
  ASSERT_EQ(host->currentPopups.size(), 1u);
  EXPECT_NE(GameObject::Find("ShopPopup(Clone)"), nullptr);
  bar->OnSkipShop();
  Frames(3);
  EXPECT_EQ(host->currentPopups.size(), 1u) << "a shop is open already";
}

// The shop takes a frame to appear, so only the button's own guard stops a second tap in
// the same frame.
TEST_F(UpBarTest, TwoTapsInOneFrameOnAShopShortcutOpenOneShop) {
  um->life = 30;
  Frames(1);
  for (const char* name : {"GoldAdd", "DiamondAdd"}) {
    SCOPED_TRACE(name);
    auto rect = CanvasRectOf(*GameObject::Find(name));
    ASSERT_TRUE(rect.has_value());
    // No frame runs between the two taps, so the first shop cannot be on the host yet when the
    // second tap is handled.
    for (int tap = 0; tap < 2; ++tap) {  // both in one frame
      E().input().QueuePointer(PointerPhase::Down, rect->center());
      E().input().QueuePointer(PointerPhase::Up, rect->center());
    }
    Frames(20);
    ASSERT_EQ(host->currentPopups.size(), 1u);
    // Closed so that the next shortcut starts from an empty host; otherwise its count of 1 would
    // prove nothing.
    host->currentPopups.back()->GetComponent<Popup>()->Close();
    Frames(40);  // the button takes taps again
  }
}

// Three situations follow one another: a changed balance, an announcement without a change, and an
// announcement made while the bar is hidden.
TEST_F(UpBarTest, AnAnnouncedStateIsShownWhileTheBarIsEnabled) {
  um->life = 30;
  um->goldNum = 10;
  Frames(40);
  ASSERT_EQ(bar->goldNum->text, "10");

  um->goldNum = 25;
  UserManager::AnnounceChange();
  Frames(6);
  // After 6 of the 30 frames of a count the text is still below 25. The same check after an
  // unchanged announcement finds 25, which is how the two are told apart.
  EXPECT_LT(std::stoi(bar->goldNum->text), 25) << "a changed balance counts up as a refresh does";
  Frames(40);
  EXPECT_EQ(bar->goldNum->text, "25");

  // Most replies change no balance: the shown numbers stay put rather than count from 0 again.
  UserManager::AnnounceChange();
  Frames(6);
  EXPECT_EQ(bar->goldNum->text, "25");

  // A hidden bar does not listen; shown again, it listens again.
  bar->gameObject()->SetActive(false);
  um->goldNum = 40;
  UserManager::AnnounceChange();
  bar->gameObject()->SetActive(true);
  Frames(40);
  // Becoming visible does not refresh the gold by itself: the bar keeps the old 25 until the next
  // announcement arrives.
  EXPECT_EQ(bar->goldNum->text, "25");
  UserManager::AnnounceChange();
  Frames(40);
  EXPECT_EQ(bar->goldNum->text, "40");
}

// The whole game in the engine against the real server on loopback.
class UpBarServerTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Without saved preferences the game starts as a new player, whose first chest is ready to
    // open.
    engine::PlayerPrefs::DeleteAll();
    EventCenter::GetInstance().Clear();
    server = std::make_unique<pqtest::TestServer>();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without its server.
    ASSERT_TRUE(server->Running());
  }
  void TearDown() override {
    // The order matters. The engine goes first so that no frame starts another request, then the
    // server, then the helper's threads are joined. Only after that are preferences and events
    // cleared, when no such thread is left to touch them.
    EngineTest::TearDown();
    server.reset();
    DesktopHelper::Instance().JoinThreads();
    engine::PlayerPrefs::DeleteAll();
    EventCenter::GetInstance().Clear();
  }
  // Runs frames (paced by the requests in flight) until `done`, for at most `seconds` of real time.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      E().Advance(E().fixedStep());
    }
    return true;
  }

  std::unique_ptr<pqtest::TestServer> server;
};

// Follows the coins the whole way: the request reaches the server, the reply changes the player
// state, the change is announced, and the bar picks it up without being called by the test.
TEST_F(UpBarServerTest, AChestOpenedOnTheServerShowsItsCoinsInTheTopBar) {
  ClientConfig config;
  // Both addresses lead to the test server, so it is reached whichever environment the game
  // selects. The crypto settings come from the server too, since both ends must use the same ones.
  config.net.productionBaseUrl = server->Runner().BaseUrl();
  config.net.developmentBaseUrl = server->Runner().BaseUrl();
  config.net.crypto = server->Settings();
  GameOptions options;
  options.config = config;
  InstallGame(E(), nullptr, options);
  DesktopHelperSettings helper = DesktopHelper::Instance().settings();
  // Every environment variable reads as unset, so the machine running the test cannot change the
  // outcome. This has to be in place before the Boot scene starts.
  helper.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  DesktopHelper::Instance().Configure(helper);
  E().scenes().LoadScene("Boot");
  ASSERT_TRUE(RunUntil([&] { return E().scenes().activeSceneName() == "HomeScene"; })) << "the start-up reached home";
  GameRoot* root = GameRoot::Instance;
  ASSERT_NE(root, nullptr);
  // A reference and not a copy, so later reads see what the server's reply has written.
  UserManager& state = *root->userManager;
  // Looked up here only to read it: nothing in the game finds the bar to refresh it.
  GameObject* barObject = GameObject::Find("UpBar");
  ASSERT_NE(barObject, nullptr);
  UpBar* homeBar = barObject->GetComponent<UpBar>();
  // The numbers count up when the scene opens. Waiting for the end of that count makes sure that a
  // later match comes from the chest.
  ASSERT_TRUE(RunUntil([&] { return homeBar->goldNum->text == std::to_string(state.goldNum); }));
  const int before = state.goldNum;

  bool opened = false;
  // The callback may come many frames later and writes to the local `opened`, so the test keeps
  // running frames until it is set.
  root->GetBoxReward([&](const std::string&) { opened = true; }, nullptr);
  ASSERT_TRUE(RunUntil([&] { return opened; })) << "a new player's chest is ready";
  ASSERT_GT(state.goldNum, before) << "the chest paid coins";
  // The gain must be exactly the reward the state reports, so coins from another source or a
  // reward added twice would fail here.
  EXPECT_EQ(state.goldNum, before + state.chestReward);
  EXPECT_TRUE(RunUntil([&] { return homeBar->goldNum->text == std::to_string(state.goldNum); }, 3))
      << "the bar shows " << homeBar->goldNum->text;
  // The chest is expected to change only the gold; the diamonds shown must still match the state.
  EXPECT_EQ(homeBar->diamondNum->text, std::to_string(state.diamondNum));
}

}  // namespace
