// The IronSource and Unity workers over their desktop stand-ins and the desktop ad service:
// which notice becomes which outcome, which worker loads again after a failure or a show
// (Unity does, IronSource leaves it to its SDK, which reloads after each show by itself), the
// banners that stay loaded when hidden, the Unity default placements and completion states,
// the IronSource reward that comes after the close, and the application's pause holding back
// the IronSource notices. The adverts come from a source of the test, no server.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "ads/KoraAdsManager.h"
#include "ads/desktop/AdScreen.h"
#include "ads/networks/AdBehaviour.h"
#include "ads/networks/DesktopAdService.h"
#include "ads/networks/DesktopSdk.h"
#include "ads/networks/NetworkSdks.h"
#include "ads/startup/IronSourceAdHandler.h"
#include "ads/startup/IronSourceAds.h"
#include "ads/workers/IronSourceWorkers.h"
#include "ads/workers/UnityWorkers.h"
#include "engine/Audio.h"
#include "engine/GameObject.h"

namespace {

using pq::AdBehaviour;
using pq::AdBehaviours;
using pq::AdFormat;
using pq::AdsConfig;
using pq::AdsPlatform;
using pq::AdsWorkerBase;
using pq::HouseAdOutcome;
using pq::KoraAdError;
using pq::KoraAdsManager;

constexpr double kLoad = 0.4;  // the default load latency of AdBehaviour

class IronSourceUnityWorkersTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Audio::SetBackend(std::make_unique<engine::HeadlessAudio>());
    pqtest::ResetAdvertising();
    facade = engine::GameObject::Create("KoraAdsManager")->AddComponent<KoraAdsManager>();
    UseSource();
    pq::RegisterIronSourceWorkers(facade->bannerManager, facade->interstitialManager, facade->rewardManager);
    pq::RegisterUnityWorkers(facade->bannerManager, facade->interstitialManager, facade->rewardManager);
  }
  void TearDown() override {
    engine_.reset();
    KoraAdsManager::Instance = {};
    pqtest::ResetAdvertising();
    EngineTest::TearDown();
  }
  // The adverts come from here: `source` says what each load answers.
  void UseSource() {
    pq::DesktopAdService::SetSource({[this](AdFormat format, AdsPlatform network, auto done) {
                                       ++loads[{network, format}];
                                       pq::DesktopAdLoad answer;
                                       answer.outcome = source;
                                       if (source == HouseAdOutcome::Loaded)
                                         answer.ad = Ad(format, network);
                                       else
                                         answer.message = "the test's source says no";
                                       done(answer);
                                     },
                                     [](const pq::DesktopAd&) {}});
  }
  static std::shared_ptr<const pq::DesktopAd> Ad(AdFormat format, AdsPlatform network) {
    auto ad = std::make_shared<pq::DesktopAd>();
    ad->creative.format = format;
    ad->creative.network = pq::ToString(network);
    ad->creative.title = "Pebble Quest: new levels";
    ad->creative.seconds = 1;
    ad->creative.closableAfter = 0.5;
    ad->record.adId = "test-ad";
    ad->record.durationSeconds = 1;
    return ad;
  }
  // Both networks configured (IronSource first), ad-unit ids as given; every worker loads.
  void Configure(const std::string& unityBanner = "", const std::string& unityInterstitial = "",
                 const std::string& unityReward = "") {
    const std::vector<AdsConfig> configs = {
        AdsConfig(AdsPlatform::IronSource, "app-key", "", "", "", 1),
        AdsConfig(AdsPlatform::Unity, "game-id", unityBanner, unityInterstitial, unityReward, 1)};
    facade->bannerManager.SetUp(configs);
    facade->interstitialManager.SetUp(configs);
    facade->rewardManager.SetUp(configs);
  }
  // The worker of `network` for `format`.
  AdsWorkerBase& Worker(AdsPlatform network, AdFormat format) {
    const int i = network == AdsPlatform::IronSource ? 0 : 1;
    switch (format) {
      case AdFormat::Banner:
        return *facade->bannerManager.workers.at(i);
      case AdFormat::Interstitial:
        return *facade->interstitialManager.workers.at(i);
      default:
        return *facade->rewardManager.workers.at(i);
    }
  }
  void Seconds(double s) { Frames(static_cast<int>(s / E().fixedStep()) + 1); }
  // Shows a full-screen advert of the worker; the first callback is kept in `outcome` with the
  // game time it came at.
  void Show(AdsPlatform network, AdFormat format) {
    auto done = [this](std::string what) {
      if (outcome.empty()) {
        outcome = what;
        outcomeAt = E().time().time;
      }
    };
    auto fail = [done](KoraAdError e) {
      const char* names[] = {"NoAd", "NotReady", "ShowFail", "NotFinish"};
      done(names[static_cast<int>(e)]);
    };
    if (format == AdFormat::Interstitial)
      facade->interstitialManager.workers.at(network == AdsPlatform::IronSource ? 0 : 1)
          ->ShowAd([done] { done("complete"); }, fail);
    else
      facade->rewardManager.workers.at(network == AdsPlatform::IronSource ? 0 : 1)
          ->ShowAd([done] { done("success"); }, fail);
  }

  pqtest::NoNetworks noNetworks;  // the test configures the workers itself
  KoraAdsManager* facade = nullptr;
  HouseAdOutcome source = HouseAdOutcome::Loaded;
  std::map<std::pair<AdsPlatform, AdFormat>, int> loads;  // what the source was asked for
  int Loads(AdsPlatform network, AdFormat format) { return loads[{network, format}]; }
  std::string outcome;
  double outcomeAt = 0;
};

const AdsPlatform kNetworks[] = {AdsPlatform::IronSource, AdsPlatform::Unity};
const AdFormat kFormats[] = {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded};

TEST_F(IronSourceUnityWorkersTest, TheWorkersAreRegisteredAndReadyOnceLoaded) {
  Configure();
  for (AdsPlatform network : kNetworks)
    for (AdFormat format : kFormats) {
      SCOPED_TRACE(std::string(pq::ToString(network)) + " " + pq::ToString(format));
      EXPECT_EQ(Worker(network, format).platform(), network);
      EXPECT_FALSE(Worker(network, format).isReady()) << "loading";
    }
  Seconds(kLoad + 0.1);
  for (AdsPlatform network : kNetworks)
    for (AdFormat format : kFormats) {
      SCOPED_TRACE(std::string(pq::ToString(network)) + " " + pq::ToString(format));
      EXPECT_TRUE(Worker(network, format).isReady());
      EXPECT_EQ(Loads(network, format), 1);
    }
  // IronSource readiness is the SDK's own, whatever is written to the worker.
  Worker(AdsPlatform::IronSource, AdFormat::Rewarded).SetReady(false);
  EXPECT_TRUE(Worker(AdsPlatform::IronSource, AdFormat::Rewarded).isReady());
  EXPECT_TRUE(pq::IronSourceSdk::RewardedVideoAvailable());
}

TEST_F(IronSourceUnityWorkersTest, UnityPlacementsDefaultWhenEmptyAndServeTheirFormat) {
  Configure("", "", "video-7");
  EXPECT_EQ(Worker(AdsPlatform::Unity, AdFormat::Banner).placementId, "Banner_Android");
  EXPECT_EQ(Worker(AdsPlatform::Unity, AdFormat::Interstitial).placementId, "Interstitial_Android");
  EXPECT_EQ(Worker(AdsPlatform::Unity, AdFormat::Rewarded).placementId, "video-7");
  EXPECT_EQ(Worker(AdsPlatform::IronSource, AdFormat::Interstitial).placementId, "") << "IronSource keeps it as it is";
  EXPECT_EQ(pq::UnitySdk::bannerPosition, pq::UnitySdk::BannerPosition::BottomCenter);
  Seconds(kLoad + 0.1);
  EXPECT_TRUE(pq::UnitySdk::IsLoaded("Interstitial_Android"));
  EXPECT_TRUE(pq::UnitySdk::IsLoaded("video-7"));
  EXPECT_EQ(Loads(AdsPlatform::Unity, AdFormat::Rewarded), 1) << "a configured placement loads as rewarded";
  EXPECT_EQ(Loads(AdsPlatform::Unity, AdFormat::Interstitial), 1);
}

// Failed loads: Unity's interstitial and rewarded workers retry at once; IronSource's workers
// and both banners stall (not ready, asking for nothing) even once adverts could be had.
TEST_F(IronSourceUnityWorkersTest, FailedLoadsRetryOnlyWherePacingAsksForIt) {
  struct Case {
    const char* what;
    HouseAdOutcome source;
    bool loadError;  // the network's behaviour rather than the source
    bool noFill;
  };
  for (Case c : {Case{"the source fails", HouseAdOutcome::Failed, false, false},
                 Case{"the source has nothing", HouseAdOutcome::NoFill, false, false},
                 Case{"load error", HouseAdOutcome::Loaded, true, false},
                 Case{"no fill", HouseAdOutcome::Loaded, false, true}}) {
    SCOPED_TRACE(c.what);
    source = c.source;
    for (AdsPlatform network : kNetworks)
      for (AdFormat format : kFormats) {
        AdBehaviours::Of(network, format).loadError = c.loadError;
        AdBehaviours::Of(network, format).fill = !c.noFill;
      }
    Configure();
    Seconds(3 * kLoad + 0.15);
    for (AdsPlatform network : kNetworks)
      for (AdFormat format : kFormats) {
        SCOPED_TRACE(std::string(pq::ToString(network)) + " " + pq::ToString(format));
        const bool retries = network == AdsPlatform::Unity && format != AdFormat::Banner;
        AdsWorkerBase& w = Worker(network, format);
        EXPECT_FALSE(w.isReady());
        EXPECT_EQ(w.pacingFailCount, retries ? 3 : 0) << "three answers in that time";
      }
    // Adverts to be had again: only the workers that retry get one.
    source = HouseAdOutcome::Loaded;
    AdBehaviours::Reset();
    Seconds(10);
    for (AdsPlatform network : kNetworks)
      for (AdFormat format : kFormats) {
        SCOPED_TRACE(std::string(pq::ToString(network)) + " " + pq::ToString(format));
        const bool retries = network == AdsPlatform::Unity && format != AdFormat::Banner;
        EXPECT_EQ(Worker(network, format).isReady(), retries);
      }
    // A stalled banner shows nothing.
    for (AdsPlatform network : kNetworks) {
      facade->bannerManager.workers.at(network == AdsPlatform::IronSource ? 0 : 1)->ShowAd();
      EXPECT_FALSE(pq::DesktopAdService::BannerShown(network));
    }
    pqtest::ResetAdvertising();
    UseSource();
  }
}

TEST_F(IronSourceUnityWorkersTest, TenCountedFailuresFreezeAUnityWorkerForFiveMinutes) {
  source = HouseAdOutcome::Failed;
  Configure();
  AdsWorkerBase& w = Worker(AdsPlatform::Unity, AdFormat::Interstitial);
  Seconds(10 * kLoad + 0.3);
  EXPECT_TRUE(w.isFreeze);
  EXPECT_EQ(w.pacingFailCount, 10);
  const int before = Loads(AdsPlatform::Unity, AdFormat::Interstitial);
  EXPECT_EQ(before, 10);
  source = HouseAdOutcome::Loaded;
  Seconds(4 * 60 + 50);
  EXPECT_EQ(Loads(AdsPlatform::Unity, AdFormat::Interstitial), before) << "no request while frozen";
  EXPECT_FALSE(w.isReady());
  Seconds(15);
  EXPECT_FALSE(w.isFreeze);
  EXPECT_EQ(w.pacingFailCount, 0);
  EXPECT_TRUE(w.isReady());
  EXPECT_EQ(Loads(AdsPlatform::Unity, AdFormat::Interstitial), before + 1);
}

// Every full-screen show ends in one callback, 500 ms of game time after the network's close
// or show-failure notice; afterwards an advert is ready again (Unity's worker loads it, the
// IronSource SDK loads it by itself).
TEST_F(IronSourceUnityWorkersTest, FullScreenShowsEndInOneCallbackHalfASecondAfterTheNotice) {
  struct Case {
    AdsPlatform network;
    AdFormat format;
    const char* what;
    bool showFail = false;
    bool closeEarly = false;
    double rewardAfterCloseMs = -1;
    const char* outcome = "";
  };
  const AdsPlatform IS = AdsPlatform::IronSource, U = AdsPlatform::Unity;
  const AdFormat I = AdFormat::Interstitial, R = AdFormat::Rewarded;
  const std::vector<Case> cases = {
      {IS, I, "shown and closed", false, false, -1, "complete"},
      {IS, I, "fails to show", true, false, -1, "ShowFail"},
      {U, I, "shown and closed", false, false, -1, "complete"},
      {U, I, "fails to show", true, false, -1, "ShowFail"},
      {U, I, "left early", false, true, -1, "complete"},
      {IS, R, "watched", false, false, -1, "success"},
      {IS, R, "left early", false, true, -1, "NotFinish"},
      {IS, R, "reward 200 ms after the close", false, false, 200, "success"},
      {IS, R, "reward 800 ms after the close, too late", false, false, 800, "NotFinish"},
      {IS, R, "fails to show", true, false, -1, "ShowFail"},
      {U, R, "watched: completed", false, false, -1, "success"},
      {U, R, "left early: skipped", false, true, -1, "NotFinish"},
      {U, R, "fails to show", true, false, -1, "ShowFail"},
  };
  Configure();
  Seconds(kLoad + 0.1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(pq::ToString(c.network)) + " " + pq::ToString(c.format) + ": " + c.what);
    AdBehaviour& b = AdBehaviours::Of(c.network, c.format);
    b.showFail = c.showFail;
    b.closeEarly = c.closeEarly;
    b.rewardAfterCloseMs = c.rewardAfterCloseMs;
    AdsWorkerBase& w = Worker(c.network, c.format);
    ASSERT_TRUE(w.isReady());
    outcome.clear();
    Show(c.network, c.format);
    // Game time stands still while the advert is up: the notice comes at the time it went.
    if (!c.showFail) {
      for (int frame = 0; frame < 60 && !pq::AdScreen::Current(); ++frame) Frames(1);
      ASSERT_NE(pq::AdScreen::Current(), nullptr) << "the advert is up";
      if (c.closeEarly) {
        for (int frame = 0; frame < 600 && pq::AdScreen::Current(); ++frame) Frames(1);
      } else {
        Seconds(1.1);  // watched to its end (real time), then closed by the viewer
        ASSERT_NE(pq::AdScreen::Current(), nullptr);
        pq::AdScreen::Current()->Close();
      }
      EXPECT_EQ(pq::AdScreen::Current(), nullptr);
    }
    const double endAt = E().time().time;
    for (int frame = 0; frame < 120 && outcome.empty(); ++frame) Frames(1);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_GE(outcomeAt - endAt, 0.5 - 0.02) << "the callback waits for half a second";
    EXPECT_LE(outcomeAt - endAt, 0.5 + 0.1);
    b = AdBehaviour{};
    Seconds(1.5);  // a late reward has come, the next advert has loaded
    EXPECT_TRUE(w.isReady()) << "a new advert after the show";
  }
  // The SDKs' and the workers' readiness agree after all that.
  EXPECT_TRUE(pq::IronSourceSdk::InterstitialReady());
  EXPECT_TRUE(pq::UnitySdk::IsLoaded("Rewarded_Android"));
}

TEST_F(IronSourceUnityWorkersTest, NotReadyFailsAtOnce) {
  Configure();
  for (AdsPlatform network : kNetworks)
    for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded}) {
      SCOPED_TRACE(std::string(pq::ToString(network)) + " " + pq::ToString(format));
      outcome.clear();
      Show(network, format);
      EXPECT_EQ(outcome, "NotReady");
      EXPECT_EQ(pq::AdScreen::Current(), nullptr);
    }
}

// Both banners stay loaded when hidden and are shown again as they are; the IronSource banner
// does not show itself when it has loaded.
TEST_F(IronSourceUnityWorkersTest, BannersAreShownAgainWithoutAReload) {
  Configure();
  Seconds(kLoad + 0.1);
  for (AdsPlatform network : kNetworks) {
    SCOPED_TRACE(pq::ToString(network));
    auto& banner = *facade->bannerManager.workers.at(network == AdsPlatform::IronSource ? 0 : 1);
    ASSERT_TRUE(banner.isReady());
    EXPECT_FALSE(pq::DesktopAdService::BannerShown(network)) << "loaded out of sight";
    banner.ShowAd();
    Frames(1);
    EXPECT_TRUE(pq::DesktopAdService::BannerShown(network));
    banner.HideAd();
    Frames(1);
    EXPECT_FALSE(pq::DesktopAdService::BannerShown(network));
    EXPECT_TRUE(banner.isReady()) << "still loaded";
    Seconds(2);
    EXPECT_EQ(Loads(network, AdFormat::Banner), 1) << "no reload on hide";
    banner.ShowAd();
    Frames(1);
    EXPECT_TRUE(pq::DesktopAdService::BannerShown(network)) << "shown again at once";
    banner.HideAd();
  }
}

// A worker gone is not called: the IronSource workers leave the SDK's events, the Unity SDK
// holds its listeners weakly.
TEST_F(IronSourceUnityWorkersTest, AWorkerGoneHearsNothing) {
  Configure();
  EXPECT_GT(pq::IronSourceSdk::rewardedVideoClosed.listenerCount(), 0u);
  facade->bannerManager.workers.clear();
  facade->interstitialManager.workers.clear();
  facade->rewardManager.workers.clear();
  EXPECT_EQ(pq::IronSourceSdk::bannerLoaded.listenerCount(), 0u);
  EXPECT_EQ(pq::IronSourceSdk::interstitialClosed.listenerCount(), 0u);
  EXPECT_EQ(pq::IronSourceSdk::rewardedVideoClosed.listenerCount(), 0u);
  EXPECT_EQ(pq::IronSourceSdk::rewardedVideoAvailable.listenerCount(), 0u);
  Seconds(kLoad + 0.1);  // the loads asked before answer now, to no one (ASan would see a call)
  EXPECT_TRUE(pq::IronSourceSdk::InterstitialReady()) << "the SDK itself has its advert";
  EXPECT_TRUE(pq::UnitySdk::IsLoaded("Interstitial_Android"));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The application's pause reaches the IronSource SDK through the one handler on the facade's
// object; while paused the SDK holds its notices, and gives them on resume.
TEST_F(IronSourceUnityWorkersTest, ThePauseHoldsTheIronSourceNoticesUntilResume) {
  auto first = std::make_shared<pq::IronSourceAds>("app-key", false);
  auto second = std::make_shared<pq::IronSourceAds>("app-key", false);
  int handlers = 0;
  for (const auto& c : facade->gameObject()->components())
    handlers += dynamic_cast<pq::IronSourceAdHandler*>(c.get()) != nullptr;
  EXPECT_EQ(handlers, 1) << "one handler, however many start-up objects";

  Configure();
  E().SetApplicationPaused(true);
  EXPECT_TRUE(pq::IronSourceSdk::paused());
  Seconds(kLoad + 0.5);
  EXPECT_FALSE(Worker(AdsPlatform::IronSource, AdFormat::Interstitial).isReady()) << "held while paused";
  EXPECT_FALSE(Worker(AdsPlatform::IronSource, AdFormat::Banner).isReady());
  EXPECT_TRUE(Worker(AdsPlatform::Unity, AdFormat::Interstitial).isReady()) << "Unity is not held";
  E().SetApplicationPaused(false);
  EXPECT_FALSE(pq::IronSourceSdk::paused());
  EXPECT_TRUE(Worker(AdsPlatform::IronSource, AdFormat::Interstitial).isReady()) << "given on resume";
  EXPECT_TRUE(Worker(AdsPlatform::IronSource, AdFormat::Banner).isReady());
  EXPECT_TRUE(Worker(AdsPlatform::IronSource, AdFormat::Rewarded).isReady());

  // A disabled handler passes nothing on.
  facade->GetComponent<pq::IronSourceAdHandler>()->SetEnabled(false);
  E().SetApplicationPaused(true);
  EXPECT_FALSE(pq::IronSourceSdk::paused());
  E().SetApplicationPaused(false);
}

}  // namespace
