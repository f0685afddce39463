// What the end-to-end tests of the wheel and the chest cannot see. They run with adverts off:
// here the interstitial after every second spin or opening, and a spin without an advert, with
// the popups' real templates on a popup host, adverts from fake workers in the advertising
// facade, and no server asked. And their chest cools for a minute: here the hour format and
// the server's odd remaining times.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "FakeMatch3Services.h"
#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/AutomationDriver.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "framework/CDTime.h"
#include "framework/EventCenter.h"
#include "hub/ChestPopup.h"
#include "hub/LuckyChestTemplates.h"
#include "hub/LuckyPopup.h"
#include "ui/LevelScene.h"
#include "ui/UiKit.h"
#include "ui/UiTemplates.h"

using namespace pq;
using engine::GameObject;

namespace {

class LuckyChestPopupsTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EventCenter::GetInstance().Clear();
    E().resources().SetAssetsDir(PQ_ASSETS_DIR);
    RegisterUiTemplates(E().resources());
    RegisterLuckyChestTemplates(E().resources());
    GameObject* canvas = engine::ui::CreateCanvas("Canvas");
    uikit::Fill(engine::ui::CreateUiObject("Safe", canvas));
    engine::ui::CreateCanvas("TopCanvas", 10);
    host = GameObject::Create("LevelScene")->AddComponent<LevelScene>();

    user = std::make_shared<UserManager>();
    user->luckyPopupData = std::make_shared<LuckyPopupData>();
    user->luckyPopupData->maxCount = 10;
    for (int id = 0; id < 8; ++id) user->luckyItems.push_back({id, 10 * (id + 1), id == 7 ? 4 : 1, std::nullopt});
    root = pqtest::MakeIdleRoot(user);
    root->isOpenAds = true;
    ads = GameObject::Create("KoraAdsManager")->AddComponent<KoraAdsManager>();
    pqtest::Adopt(ads->interstitialManager, interstitial);
  }
  void TearDown() override {
    GameRoot::Instance = nullptr;
    EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
  }
  template <class P>
  P* Open(const std::string& path) {
    P* popup = nullptr;
    host->OpenPopup<P>(path, [&popup](P* p) { popup = p; });
    Frames(90);  // loaded and its opening animation over
    return popup;
  }
  void Tap(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    ASSERT_NE(go, nullptr) << name;
    auto rect = engine::CanvasRectOf(*go);
    ASSERT_TRUE(rect.has_value()) << name;
    engine::AutomationDriver::TapAt(E(), rect->center().x, rect->center().y);
    Frames(20);
  }
  void Seconds(float s) { Frames(static_cast<int>(s * 60) + 1); }

  LevelScene* host = nullptr;
  std::shared_ptr<UserManager> user;
  GameRoot* root = nullptr;
  pqtest::NoNetworks noNetworks;
  KoraAdsManager* ads = nullptr;
  std::shared_ptr<pqtest::FakeInterstitialWorker> interstitial = std::make_shared<pqtest::FakeInterstitialWorker>();
};

TEST_F(LuckyChestPopupsTest, InterstitialAfterEverySecondSpin) {
  for (const auto& [spins, interstitials] : {std::pair{2, 1}, {3, 0}}) {
    SCOPED_TRACE("spins " + std::to_string(spins));
    interstitial->script.shows = 0;
    user->luckyPopupData->currentCount = spins;
    user->luckyPopupData->itemId = 3;
    user->luckyPopupData->rewardNum = 40;
    auto* wheel = Open<LuckyPopup>("Popups/LuckyPopup");
    ASSERT_NE(wheel, nullptr);
    // The spin as the server's answer starts it.
    wheel->StartRoutine(wheel->ReadyPlay(3));
    Seconds(5.5f);
    ASSERT_NE(GameObject::Find("CongratulationsPopup(Clone)"), nullptr);
    EXPECT_EQ(interstitial->script.shows, 0) << "not before OK";
    Tap("OkBtn");
    EXPECT_EQ(interstitial->script.shows, interstitials);
    wheel->Close();
    Seconds(1);
  }
}

TEST_F(LuckyChestPopupsTest, InterstitialAfterEverySecondOpening) {
  for (const auto& [openings, interstitials] : {std::pair{2, 1}, {3, 0}}) {
    SCOPED_TRACE("openings " + std::to_string(openings));
    interstitial->script.shows = 0;
    user->boxOpenNum = openings;
    user->chestReward = 100;
    auto* chest = Open<ChestPopup>("Popups/ChestPopup");
    ASSERT_NE(chest, nullptr);
    chest->ShowReward();
    Frames(40);
    GameObject* reward = GameObject::Find("CongratulationsPopup(Clone)");
    ASSERT_NE(reward, nullptr);
    GameObject* amount = GameObject::Find("AwardNum");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->GetComponent<engine::ui::Text>()->text, "+100");
    Tap("OkBtn");
    EXPECT_EQ(interstitial->script.shows, interstitials);
    chest->Close();
    Seconds(1);
  }
}

// No advert to show: the small tip says so, the overlay goes and the wheel does not turn.
TEST_F(LuckyChestPopupsTest, SpinWithoutAnAdvert) {
  user->luckyPopupData->currentCount = 1;
  auto* wheel = Open<LuckyPopup>("Popups/LuckyPopup");
  ASSERT_NE(wheel, nullptr);
  Tap("GetBtn");
  Frames(10);
  EXPECT_EQ(GameObject::Find("LoadingPopup(Clone)"), nullptr);
  GameObject* tip = GameObject::Find("TopCanvas");
  ASSERT_NE(tip, nullptr);
  bool said = false;
  for (auto* t : tip->GetComponentsInChildren<engine::ui::Text>()) said = said || t->text == "No Ads.";
  EXPECT_TRUE(said) << "no \"No Ads.\" tip";
  Seconds(5.5f);
  EXPECT_EQ(wheel->WheelAngle(), 0);
  EXPECT_EQ(GameObject::Find("CongratulationsPopup(Clone)"), nullptr);
  EXPECT_EQ(user->luckyPopupData->currentCount, 1);
}

TEST(ChestCdTimeTest, HoursMinutesSecondsUnpadded) {
  struct Case {
    std::string remainTime;  // as the server sends it, in milliseconds
    std::string shown;
  };
  const Case cases[] = {{"3661000", "1:1:1"},   {"3660000", "1:1:0"}, {"3630000", "1:0:30"},
                        {"36000000", "10:0:0"}, {"61000", "1:1"},     {"59000", "59s"},
                        {"999", "0s"},          {"-5000", "0s"},      {"soon", "0s"}};
  for (const Case& c : cases)
    EXPECT_EQ(ChestPopup::FormatCdTime(ChestPopup::ParseMilliseconds(c.remainTime) / 1000), c.shown) << c.remainTime;
}

}  // namespace
