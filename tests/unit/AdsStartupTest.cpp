// The advert configuration and the networks' start-up: the configuration file's rules (one
// entry per network, the first wins; trimmed ad-unit ids; a broken file named where it breaks),
// and AdsInitManager over the networks' desktop stand-ins: it reports once every network has
// answered, only those that started, in the order they answered; the IronSource start gives up
// after ten seconds of game time; a network that never answers holds the start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "ads/AdsConfig.h"
#include "ads/KoraAdsManager.h"
#include "ads/networks/DesktopSdk.h"
#include "ads/networks/NetworkSdks.h"
#include "ads/startup/AdsInitManager.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"

namespace {

using nlohmann::json;
using pq::AdsConfig;
using pq::AdsPlatform;
using pq::KoraAdsData;

TEST(AdsConfigTest, OneEntryPerNetworkTheFirstWinsAndIdsAreTrimmed) {
  std::string error;
  // Three entries become two: the second Applovin entry, with key-2 and weight 9, is dropped whole
  // and not merged into the first. The Unity entry leaves out its ad-unit ids, which is allowed.
  std::optional<KoraAdsData> data =
      KoraAdsData::FromJson(json::parse(R"({"weightMode": false, "debugMode": true, "androidAdsConfigs": [
        {"platform": "Applovin", "platformId": "key-1", "bannerId": " b1 ", "interstitialId": "\ti1\n", "rewardId": "r1", "weight": 3},
        {"platform": "Unity", "platformId": "game", "weight": 1, "active": false},
        {"platform": "Applovin", "platformId": "key-2", "weight": 9}]})"),
                            error);
  ASSERT_TRUE(data) << error;
  EXPECT_FALSE(data->weightMode);
  EXPECT_TRUE(data->debugMode);
  std::vector<AdsConfig> configs = data->AndroidAdsConfigs();
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[0].platform, AdsPlatform::Applovin);
  EXPECT_EQ(configs[0].platformId, "key-1") << "the second Applovin entry is ignored";
  EXPECT_EQ(configs[0].bannerId, "b1");
  EXPECT_EQ(configs[0].interstitialId, "i1");
  EXPECT_EQ(configs[0].weight, 3);
  EXPECT_EQ(configs[1].platform, AdsPlatform::Unity);
  EXPECT_FALSE(configs[1].active) << "kept, for the facade to leave out";
  // A list missing from the file is read as empty and is not an error.
  EXPECT_TRUE(data->IOSAdsConfigs().empty());

  // Each text is valid JSON, so parsing succeeds and the refusal comes from FromJson(). The second
  // field is the part of the message that must point to the fault.
  struct Broken {
    const char* text;
    const char* names;
  };
  // The last case has a good entry before the bad one, so the message must carry the index 1 and
  // not just the list's name. A weight of 1.5 is refused rather than cut to 1.
  for (Broken b :
       {Broken{R"([])", "not an object"}, Broken{R"({"weightMode": "yes"})", "\"weightMode\""},
        Broken{R"({"androidAdsConfigs": {}})", "\"androidAdsConfigs\" is not a list"},
        Broken{R"({"androidAdsConfigs": [{"platform": "Nowhere"}]})", "androidAdsConfigs[0].platform"},
        Broken{R"({"androidAdsConfigs": [{"platform": "Google", "weight": 1.5}]})", "androidAdsConfigs[0].weight"},
        Broken{R"({"iOSAdsConfigs": [{"platform": "Google"}, {"platform": "Unity", "rewardId": 7}]})",
               "iOSAdsConfigs[1].rewardId"}}) {
    // Cleared for each case, so that a message left by the one before cannot satisfy the search
    // below.
    error.clear();
    EXPECT_FALSE(KoraAdsData::FromJson(json::parse(b.text), error)) << b.text;
    EXPECT_NE(error.find(b.names), std::string::npos) << b.text << " gave: " << error;
  }
}

// Drives an AdsInitManager of its own, so each test chooses the networks and sees every report.
// The same manager may be started several times within one test.
class AdsStartupTest : public pqtest::EngineTest {
 protected:
  // The scripts and the networks' recorded settings are static and outlive a test, so they are
  // reset before anything can start.
  void SetUp() override {
    EngineTest::SetUp();
    pq::DesktopSdk::ResetScripts();
    pq::ResetNetworkSdks();
    engine::GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
  }
  // The engine goes first, with its objects, and then the static Instance that referred to one of
  // them is emptied. The resets keep this test's scripts from reaching the next one.
  void TearDown() override {
    engine_.reset();
    pq::KoraAdsManager::Instance = {};
    pq::DesktopSdk::ResetScripts();
    pq::ResetNetworkSdks();
    EngineTest::TearDown();
  }
  // The order matters: networks that answer at the same moment are reported in the order they
  // stand here.
  static std::vector<AdsConfig> AllFive() {
    return {AdsConfig(AdsPlatform::Applovin, "sdk-key", "b", "i", "r", 1),
            AdsConfig(AdsPlatform::Google, "", "b", "i", "r", 1),
            AdsConfig(AdsPlatform::IronSource, "app-key", "", "", "", 1),
            AdsConfig(AdsPlatform::Pangle, "app-id", "b", "i", "r", 1),
            AdsConfig(AdsPlatform::Unity, "game-id", "", "", "", 1)};
  }
  // Runs the start-up; `finished` holds each report.
  void Start(const std::vector<AdsConfig>& configs, bool debugMode = false) {
    // Reports are collected in a list instead of overwriting one another, so a second or missing
    // report shows in its size.
    manager.SetUp(configs, debugMode, [this](std::vector<AdsPlatform> started) { finished.push_back(started); });
  }
  // Rounds down and adds a frame, so at least s seconds of frames run: with a step of 0.02, 0.5
  // gives 26 frames.
  void Seconds(double s) { Frames(static_cast<int>(s / E().fixedStep()) + 1); }

  // A member is built before SetUp() runs, so this is already in place when the facade is created
  // there.
  pqtest::NoNetworks noNetworks;  // the facade is only the host here
  pq::AdsInitManager manager;
  std::vector<std::vector<AdsPlatform>> finished;
};

TEST_F(AdsStartupTest, EveryNetworkStartsWithItsSettingsAndTheReportComesOnceAllHaveAnswered) {
  // Scripts are set before Start(). The three networks without one answer between these two times,
  // which fixes both ends of the expected order.
  pq::DesktopSdk::Script(AdsPlatform::Applovin).startSeconds = 0.6;  // answers last
  pq::DesktopSdk::Script(AdsPlatform::Pangle).startSeconds = 0.1;    // answers first
  Start(AllFive(), true);
  EXPECT_EQ(manager.loadPlatforms.size(), 5u);
  Seconds(0.3);
  EXPECT_TRUE(finished.empty()) << "Applovin has not answered yet";
  // 0.3 s and 0.5 s make 0.8 s, past Applovin's 0.6 s, so the last answer is in and the report is
  // due.
  Seconds(0.5);
  ASSERT_EQ(finished.size(), 1u);
  // Applovin stands first in the configuration but last here, so the report cannot simply be the
  // configuration's order. Google, IronSource and Unity keep their order among themselves.
  EXPECT_EQ(finished[0], (std::vector<AdsPlatform>{AdsPlatform::Pangle, AdsPlatform::Google, AdsPlatform::IronSource,
                                                   AdsPlatform::Unity, AdsPlatform::Applovin}))
      << "in the order of the answers";
  EXPECT_EQ(pq::ApplovinSdk::sdkKey, "sdk-key");
  EXPECT_EQ(pq::IronSourceSdk::appKey, "app-key");
  EXPECT_EQ(pq::IronSourceSdk::validations, 1);
  EXPECT_TRUE(pq::IronSourceSdk::adaptersDebug);
  EXPECT_EQ(pq::PangleSdk::config.appId, "app-id");
  EXPECT_TRUE(pq::PangleSdk::config.debugLog);
  EXPECT_EQ(pq::PangleSdk::config.userData.at("app_name"), "Pebble Quest");
  EXPECT_EQ(pq::UnitySdk::gameId, "game-id");
  EXPECT_TRUE(pq::UnitySdk::testMode);
  // Goes past the ten-second limit counted from the start; a time-out still running would add a
  // second report by now.
  Seconds(11);
  EXPECT_EQ(finished.size(), 1u) << "IronSource's time-out, cancelled by its notice, reports nothing more";
}

TEST_F(AdsStartupTest, FailuresTimeOutsAndNetworksWithoutAStartUp) {
  struct Case {
    const char* what;
    std::vector<std::pair<AdsPlatform, pq::NetworkScript::Start>> scripts;
    bool unityStartedBefore;
    // A wait above 5 also makes the loop check at 5 s that nothing has been reported yet.
    double wait;
    std::vector<AdsPlatform> started;  // the report after `wait` seconds
  };
  using S = pq::NetworkScript::Start;
  // In the two IronSource cases 10.2 s is just past its limit of ten, and the other four are still
  // reported. Refusal by Applovin or Pangle is an answer, so there the report comes within a
  // second.
  const std::vector<Case> cases = {
      {"Applovin and Pangle refuse",
       {{AdsPlatform::Applovin, S::Fail}, {AdsPlatform::Pangle, S::Fail}},
       false,
       1,
       {AdsPlatform::Google, AdsPlatform::IronSource, AdsPlatform::Unity}},
      {"IronSource stays silent for ten seconds",
       {{AdsPlatform::IronSource, S::Never}},
       false,
       10.2,
       {AdsPlatform::Applovin, AdsPlatform::Google, AdsPlatform::Pangle, AdsPlatform::Unity}},
      {"IronSource's failure is silence too",
       {{AdsPlatform::IronSource, S::Fail}},
       false,
       10.2,
       {AdsPlatform::Applovin, AdsPlatform::Google, AdsPlatform::Pangle, AdsPlatform::Unity}},
      {"Unity started already fails at once",
       {},
       true,
       1,
       {AdsPlatform::Applovin, AdsPlatform::Google, AdsPlatform::IronSource, AdsPlatform::Pangle}},
      {"Google's completion counts whatever it says",
       {{AdsPlatform::Google, S::Fail}},
       false,
       1,
       {AdsPlatform::Applovin, AdsPlatform::Google, AdsPlatform::IronSource, AdsPlatform::Pangle, AdsPlatform::Unity}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pq::DesktopSdk::ResetScripts();
    pq::ResetNetworkSdks();
    finished.clear();
    for (auto [platform, start] : c.scripts) pq::DesktopSdk::Script(platform).start = start;
    // Set after the reset and in every round, false included, because the start in the round
    // before may have left Unity initialized.
    pq::UnitySdk::isInitialized = c.unityStartedBefore;
    Start(AllFive());
    if (c.wait > 5) {
      Seconds(5);
      EXPECT_TRUE(finished.empty()) << "the start-up waits for IronSource";
      Seconds(c.wait - 5);
    } else {
      Seconds(c.wait);
    }
    // Stops the test if there is no report, since finished[0] is read next.
    ASSERT_EQ(finished.size(), 1u);
    std::vector<AdsPlatform> got = finished[0], want = c.started;
    // Only which networks started is compared here; both lists are sorted because the order of
    // answers is the previous test's concern.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }

  // A network that never answers (and has no time-out of its own) holds the whole start-up.
  pq::DesktopSdk::ResetScripts();
  pq::ResetNetworkSdks();
  finished.clear();
  pq::DesktopSdk::Script(AdsPlatform::Pangle).start = S::Never;
  Start(AllFive());
  // Thirty seconds is well past IronSource's limit, so that time-out does not release a start-up
  // waiting on Pangle.
  Seconds(30);
  EXPECT_TRUE(finished.empty());

  // Networks without a start-up, or none at all: the report comes at once, empty.
  finished.clear();
  // The manager is still waiting for Pangle from the start above; this new start must not carry
  // that wait over. No frame runs before the check, so the report has to come from within SetUp()
  // itself.
  Start({AdsConfig(AdsPlatform::FaceBook, "x", "", "", "", 1), AdsConfig(AdsPlatform::None, "", "", "", "", 1)});
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(finished[0].empty());
  EXPECT_TRUE(manager.loadPlatforms.empty());
}

TEST_F(AdsStartupTest, TheShippedConfigurationNamesEachNetworkOnce) {
  E().resources().SetAssetsDir(PQ_ASSETS_DIR);
  KoraAdsData data = pq::AdsDataHelper::AdsData();
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::vector<AdsConfig> configs = data.AndroidAdsConfigs();
  // AndroidAdsConfigs() drops repeated networks while the field holds the entries as read, so
  // equal sizes mean the file repeats none.
  EXPECT_EQ(configs.size(), data.androidAdsConfigs.size());
  std::vector<AdsPlatform> platforms;
  for (const AdsConfig& c : configs) platforms.push_back(c.platform);
  std::sort(platforms.begin(), platforms.end());
  // Sorting goes by the enum's values, so this list is in that order and not in the file's.
  EXPECT_EQ(platforms, (std::vector<AdsPlatform>{AdsPlatform::Google, AdsPlatform::IronSource, AdsPlatform::Unity,
                                                 AdsPlatform::Pangle, AdsPlatform::Applovin}));

  // And all of them start on the desktop.
  Start(configs, data.debugMode);
  Seconds(1);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].size(), 5u);
}

// The facade itself, created as the boot scene creates it: it starts the shipped configuration's
// networks and, once all have answered, makes workers for those that started only, in the
// configuration's order.
class FacadeStartupTest : public pqtest::EngineTest {
 protected:
  // The facade is not created here, because it starts its networks on creation and each test must
  // set its scripts first. The assets folder has to be set by then too, for the shipped
  // configuration to be found.
  void SetUp() override {
    EngineTest::SetUp();
    E().resources().SetAssetsDir(PQ_ASSETS_DIR);
    pq::DesktopSdk::ResetScripts();
    pq::ResetNetworkSdks();
  }
  void TearDown() override {
    engine_.reset();
    pq::KoraAdsManager::Instance = {};
    pq::DesktopSdk::ResetScripts();
    pq::ResetNetworkSdks();
    EngineTest::TearDown();
  }
  // Reduces the workers to their networks without sorting, so a comparison also checks their
  // order.
  static std::vector<AdsPlatform> Networks(const std::vector<std::shared_ptr<pq::RewardWorkerBase>>& workers) {
    std::vector<AdsPlatform> out;
    for (const auto& w : workers) out.push_back(w->platform());
    return out;
  }
};

TEST_F(FacadeStartupTest, WorkersComeOnlyForTheNetworksThatStartedOnceAllHaveAnswered) {
  pq::DesktopSdk::Script(AdsPlatform::IronSource).start = pq::NetworkScript::Start::Never;  // times out
  pq::DesktopSdk::Script(AdsPlatform::Unity).start = pq::NetworkScript::Start::Fail;
  auto* ads = engine::GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
  EXPECT_EQ(ads->initManager.loadPlatforms.size(), 5u) << "started on creation";
  EXPECT_TRUE(ads->weightMode) << "the shipped configuration chooses by weight";
  // The count is cut down with no extra frame, to stay below IronSource's ten seconds: with a step
  // of 0.02, 475 frames make 9.5 s. The second loop adds 50 and reaches 10.5 s, past the limit.
  for (int i = 0; i < static_cast<int>(9.5 / E().fixedStep()); ++i) Frames(1);
  EXPECT_TRUE(ads->rewardManager.workers.empty()) << "IronSource has not answered: no worker yet";
  for (int i = 0; i < static_cast<int>(1.0 / E().fixedStep()); ++i) Frames(1);
  const std::vector<AdsPlatform> started = {AdsPlatform::Applovin, AdsPlatform::Google, AdsPlatform::Pangle};
  EXPECT_EQ(Networks(ads->rewardManager.workers), started) << "in the configuration's order";
  // Unity refused and IronSource timed out, so three of the five remain, and each manager makes
  // its own worker for every one of them.
  EXPECT_EQ(ads->bannerManager.workers.size(), 3u);
  EXPECT_EQ(ads->interstitialManager.workers.size(), 3u);
  // The two managers must take different ids from the same entry, so a mix-up between banner and
  // reward would show here.
  for (const auto& w : ads->bannerManager.workers) EXPECT_EQ(w->placementId, "pq-banner");
  for (const auto& w : ads->rewardManager.workers) EXPECT_EQ(w->placementId, "pq-reward");
}

}  // namespace
