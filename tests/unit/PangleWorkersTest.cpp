// The Pangle workers over the desktop stand-in and the desktop ad service: every load makes a
// fresh object for the slot and destroys the one before; failed loads retry at once and
// freeze at the tenth; the close of a full-screen advert pays (rewarded, when earned) 500 ms
// later and loads the next one; a show the network fails reports ShowFail; a hidden banner is
// destroyed and the next banner waits for a fresh load, while another network's banner stands
// in; a worker that is gone hears nothing more.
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
#include "ads/workers/PangleBannerWorker.h"
#include "ads/workers/PangleInterstitialWorker.h"
#include "ads/workers/PangleRewardWorker.h"
#include "ads/workers/PangleWorkers.h"
#include "core/GameRoot.h"
#include "engine/Audio.h"
#include "engine/GameObject.h"

namespace {

using pq::AdBehaviours;
using pq::AdFormat;
using pq::AdsPlatform;
using pq::KoraAdError;

struct Outcome {
  int success = 0;
  std::vector<KoraAdError> failures;
  pq::AdSuccess OnSuccess() {
    return [this] { ++success; };
  }
  pq::AdFailure OnFail() {
    return [this](KoraAdError e) { failures.push_back(e); };
  }
  bool none() const { return success == 0 && failures.empty(); }
};

class PangleWorkersTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Audio::SetBackend(std::make_unique<engine::HeadlessAudio>());
    root = engine::GameObject::Create("GameRoot")->AddComponent<pq::GameRoot>();
    ads = engine::GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
    pq::DesktopAdService::SetSource(
        {[this](AdFormat format, AdsPlatform network, std::function<void(pq::DesktopAdLoad)> done) {
           ++requests[format];
           EXPECT_EQ(network, AdsPlatform::Pangle);
           done(answer);
         },
         {}});
    answer = Loaded();
  }
  void TearDown() override {
    engine_.reset();
    pq::GameRoot::Instance = nullptr;
    pq::KoraAdsManager::Instance = {};
    pq::ResetNetworkSdks();
    AdBehaviours::Reset();
    pq::DesktopAdService::Reset();
    pq::DesktopSdk::ResetScripts();
    EngineTest::TearDown();
  }

  static pq::DesktopAdLoad Loaded() {
    auto ad = std::make_shared<pq::DesktopAd>();
    ad->creative.network = "Pangle";
    ad->creative.title = "Pebble Quest";
    ad->creative.seconds = 1;
    ad->creative.closableAfter = 0.2;
    return {pq::HouseAdOutcome::Loaded, ad, ""};
  }
  // The three workers, made by their registered factories as the facade's set-up makes them.
  void SetUpPangle(int32_t weight = 1) {
    pq::RegisterPangleWorkers(ads->bannerManager, ads->interstitialManager, ads->rewardManager);
    const std::vector<pq::AdsConfig> configs = {
        pq::AdsConfig(AdsPlatform::Pangle, "app", "banner-slot", "interstitial-slot", "reward-slot", weight)};
    ads->bannerManager.SetUp(configs);
    ads->interstitialManager.SetUp(configs);
    ads->rewardManager.SetUp(configs);
    ASSERT_EQ(ads->rewardManager.workers.size(), 1u);
    banner = std::dynamic_pointer_cast<pq::PangleBannerWorker>(ads->bannerManager.workers.at(0));
    interstitial = std::dynamic_pointer_cast<pq::PangleInterstitialWorker>(ads->interstitialManager.workers.at(0));
    reward = std::dynamic_pointer_cast<pq::PangleRewardWorker>(ads->rewardManager.workers.at(0));
    ASSERT_TRUE(banner && interstitial && reward);
  }
  // Game time (frames of the fixed step); real time advances by as much.
  void Seconds(double s) { Frames(static_cast<int>(s / E().fixedStep()) + 1); }
  // Runs frames until the advert screen is up (game time stands still then).
  pq::AdScreen* ScreenUp() {
    for (int i = 0; i < 10 && !pq::AdScreen::Current(); ++i) Frames(1);
    return pq::AdScreen::Current();
  }

  pqtest::NoNetworks noNetworks;  // only the workers this test makes
  pq::GameRoot* root = nullptr;
  pq::KoraAdsManager* ads = nullptr;
  pq::DesktopAdLoad answer;
  std::map<AdFormat, int> requests;
  std::shared_ptr<pq::PangleBannerWorker> banner;
  std::shared_ptr<pq::PangleInterstitialWorker> interstitial;
  std::shared_ptr<pq::PangleRewardWorker> reward;
};

TEST_F(PangleWorkersTest, EveryLoadMakesAFreshObjectForTheSlotAndDestroysTheOneBefore) {
  SetUpPangle();
  struct Row {
    pq::AdsWorkerBase* worker;
    std::function<std::shared_ptr<pq::PangleAd>()> object;
    const char* slot;
    AdFormat format;
  } rows[] = {
      {banner.get(), [this] { return banner->bannerAd; }, "banner-slot", AdFormat::Banner},
      {interstitial.get(), [this] { return interstitial->interstitialAd; }, "interstitial-slot",
       AdFormat::Interstitial},
      {reward.get(), [this] { return reward->rewardAd; }, "reward-slot", AdFormat::Rewarded},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.worker->platform(), AdsPlatform::Pangle);
    ASSERT_TRUE(r.object()) << r.slot;
    EXPECT_EQ(r.object()->slotId(), r.slot);
    EXPECT_FALSE(r.worker->isReady()) << r.slot << ": the load answers later";
  }
  EXPECT_EQ(banner->bannerAd->size().width, 320);
  EXPECT_EQ(banner->bannerAd->size().height, 50);
  EXPECT_EQ(banner->bannerAd->position(), pq::PangleBannerPosition::Bottom);

  Seconds(0.5);  // past the default 0.4 s of a load
  for (const Row& r : rows) {
    EXPECT_TRUE(r.worker->isReady()) << r.slot;
    EXPECT_EQ(requests[r.format], 1) << r.slot;

    std::shared_ptr<pq::PangleAd> before = r.object();
    ASSERT_TRUE(r.worker->Pacing());
    EXPECT_TRUE(before->destroyed()) << r.slot;
    EXPECT_NE(r.object(), before) << r.slot;
    EXPECT_FALSE(r.worker->isReady()) << r.slot << ": not ready until the new object has loaded";
  }
  Seconds(0.5);
  for (const Row& r : rows) {
    EXPECT_TRUE(r.worker->isReady()) << r.slot;
    EXPECT_EQ(requests[r.format], 2) << r.slot;
  }
}

TEST_F(PangleWorkersTest, FailedLoadsRetryAtOnceAndTheTenthFreezesForFiveMinutes) {
  // Banners fail by no fill from the source, interstitials and rewards by a load error before
  // the source is asked: both come as the load-failed notice and count.
  answer = {pq::HouseAdOutcome::NoFill, nullptr, "no creative"};
  AdBehaviours::Of(AdsPlatform::Pangle, AdFormat::Interstitial).loadError = true;
  AdBehaviours::Of(AdsPlatform::Pangle, AdFormat::Rewarded).loadError = true;
  SetUpPangle();

  Seconds(1.1);  // two answers after 0.4 s each, each retried at once; the third on its way
  EXPECT_EQ(banner->pacingFailCount, 2);
  EXPECT_EQ(requests[AdFormat::Banner], 2);
  EXPECT_EQ(interstitial->pacingFailCount, 2);
  EXPECT_EQ(reward->pacingFailCount, 2);
  EXPECT_EQ(requests[AdFormat::Rewarded], 0) << "a load error never reaches the source";

  Seconds(4);
  for (pq::AdsWorkerBase* w :
       {static_cast<pq::AdsWorkerBase*>(banner.get()), static_cast<pq::AdsWorkerBase*>(interstitial.get()),
        static_cast<pq::AdsWorkerBase*>(reward.get())}) {
    EXPECT_EQ(w->pacingFailCount, 10);
    EXPECT_TRUE(w->isFreeze);
    EXPECT_FALSE(w->isReady());
  }
  EXPECT_EQ(requests[AdFormat::Banner], 10) << "ten failed attempts, then rest";

  Seconds(4 * 60);
  EXPECT_EQ(requests[AdFormat::Banner], 10) << "frozen: no request";
  answer = Loaded();
  Seconds(61.5);
  EXPECT_FALSE(banner->isFreeze);
  EXPECT_EQ(banner->pacingFailCount, 0) << "the count starts again";
  EXPECT_TRUE(banner->isReady()) << "a fresh banner object loaded after the freeze";
  EXPECT_EQ(requests[AdFormat::Banner], 11);
}

TEST_F(PangleWorkersTest, ARewardedVideoPaysOnlyWhenEarnedAndReportsAShowFailure) {
  struct Case {
    const char* name;
    bool closeEarly = false;
    bool showFail = false;
    double rewardAfterCloseMs = -1;
    int success = 0;
    std::vector<KoraAdError> failures;
  } cases[] = {
      {"watched to its end", false, false, -1, 1, {}},
      {"closed before its end", true, false, -1, 0, {KoraAdError::NotFinish}},
      // The close loads the next advert at once and that destroys the object shown, so a reward
      // it would announce after the close is never heard.
      {"reward announced after the close", false, false, 200, 0, {KoraAdError::NotFinish}},
      {"the network fails the show", false, true, -1, 0, {KoraAdError::ShowFail}},
  };
  SetUpPangle();
  Seconds(0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pq::AdBehaviour& behaviour = AdBehaviours::Of(AdsPlatform::Pangle, AdFormat::Rewarded);
    behaviour.closeEarly = c.closeEarly;
    behaviour.showFail = c.showFail;
    behaviour.rewardAfterCloseMs = c.rewardAfterCloseMs;
    ASSERT_TRUE(reward->isReady());
    std::shared_ptr<pq::PangleRewardedAd> shown = reward->rewardAd;
    Outcome out;
    reward->ShowAd(out.OnSuccess(), out.OnFail());
    if (c.showFail) {
      Frames(3);
      EXPECT_EQ(pq::AdScreen::Current(), nullptr);
      EXPECT_TRUE(out.none()) << "the callback waits 500 ms";
      Seconds(0.6);
      EXPECT_EQ(out.failures, c.failures);
      EXPECT_TRUE(shown->destroyed()) << "the failure loads the next advert in a new object";
      EXPECT_TRUE(reward->isReady());
      continue;
    }
    pq::AdScreen* screen = ScreenUp();
    ASSERT_TRUE(screen);
    if (!c.closeEarly) {
      Frames(static_cast<int>(1.2 / E().fixedStep()));  // the advert's second, counted on real time
      if (pq::AdScreen::Current()) pq::AdScreen::Current()->Close();
    }
    for (int i = 0; i < 200 && pq::AdScreen::Current(); ++i) Frames(1);  // an early close comes by itself
    ASSERT_EQ(pq::AdScreen::Current(), nullptr);
    EXPECT_TRUE(shown->destroyed()) << "the close loads the next advert in a new object";
    EXPECT_TRUE(out.none()) << "the callback waits 500 ms";
    Seconds(0.3);
    EXPECT_TRUE(out.none());
    Seconds(0.3);
    EXPECT_EQ(out.success, c.success);
    EXPECT_EQ(out.failures, c.failures);
    EXPECT_TRUE(reward->isReady()) << "the next advert loaded during the wait";
  }
  AdBehaviours::Reset();

  // Not ready: NotReady at once, and nothing asked of the network.
  ASSERT_TRUE(reward->Pacing());
  Outcome notReady;
  reward->ShowAd(notReady.OnSuccess(), notReady.OnFail());
  EXPECT_EQ(notReady.failures, std::vector<KoraAdError>{KoraAdError::NotReady});
  Frames(3);
  EXPECT_EQ(pq::AdScreen::Current(), nullptr);
}

TEST_F(PangleWorkersTest, AnInterstitialCompletesAfterItsCloseAndAFailedShowIsReportedAndReplaced) {
  SetUpPangle();
  Seconds(0.5);
  AdBehaviours::Of(AdsPlatform::Pangle, AdFormat::Interstitial).showFail = true;
  Outcome failed;
  interstitial->ShowAd(failed.OnSuccess(), failed.OnFail());
  Seconds(0.3);
  EXPECT_TRUE(failed.none()) << "the callback waits 500 ms";
  Seconds(0.3);
  EXPECT_EQ(failed.failures, std::vector<KoraAdError>{KoraAdError::ShowFail});
  EXPECT_TRUE(interstitial->isReady());
  EXPECT_EQ(requests[AdFormat::Interstitial], 2) << "the failure loads the next one";

  AdBehaviours::Of(AdsPlatform::Pangle, AdFormat::Interstitial).showFail = false;
  Outcome out;
  interstitial->ShowAd(out.OnSuccess(), out.OnFail());
  pq::AdScreen* screen = ScreenUp();
  ASSERT_TRUE(screen) << "the next advert is shown";
  Frames(static_cast<int>(0.3 / E().fixedStep()));  // past its 0.2 s wait to close
  screen->Close();
  Frames(2);
  ASSERT_EQ(pq::AdScreen::Current(), nullptr);
  EXPECT_FALSE(interstitial->isReady()) << "the close loads the next one at once";
  Seconds(0.3);
  EXPECT_TRUE(out.none());
  Seconds(0.3);
  EXPECT_EQ(out.success, 1);
  EXPECT_EQ(requests[AdFormat::Interstitial], 3);
  EXPECT_TRUE(interstitial->isReady());
  EXPECT_TRUE(out.failures.empty());
  EXPECT_EQ(failed.failures.size(), 1u) << "the callbacks of the failed show were replaced";

  ASSERT_TRUE(interstitial->Pacing());
  Outcome notReady;
  interstitial->ShowAd(notReady.OnSuccess(), notReady.OnFail());
  EXPECT_EQ(notReady.failures, std::vector<KoraAdError>{KoraAdError::NotReady});
}

TEST_F(PangleWorkersTest, AHiddenBannerWaitsForAFreshLoadWhileAnotherNetworksBannerStandsIn) {
  ads->weightMode = false;  // by order: Pangle first, the other network second
  SetUpPangle();
  auto other = pqtest::Adopt(ads->bannerManager, std::make_shared<pqtest::FakeBannerWorker>("other"));
  Seconds(0.5);

  EXPECT_EQ(pq::KoraAdsManager::ShowBannerAd(), banner);
  EXPECT_TRUE(pq::DesktopAdService::BannerShown(AdsPlatform::Pangle));
  std::shared_ptr<pq::PangleBannerAd> first = banner->bannerAd;

  pq::KoraAdsManager::HideBannerAd();
  EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Pangle));
  EXPECT_TRUE(first->destroyed());
  EXPECT_FALSE(banner->isReady());
  ASSERT_TRUE(banner->bannerAd);
  EXPECT_NE(banner->bannerAd, first) << "hiding loads the next banner in a new object";

  EXPECT_EQ(pq::KoraAdsManager::ShowBannerAd(), other) << "Pangle is loading: the other network's banner";
  EXPECT_EQ(other->script.shows, 1);
  pq::KoraAdsManager::HideBannerAd();
  Seconds(0.5);
  EXPECT_EQ(pq::KoraAdsManager::ShowBannerAd(), banner) << "the fresh banner has loaded";
  EXPECT_TRUE(pq::DesktopAdService::BannerShown(AdsPlatform::Pangle));
  EXPECT_NE(banner->bannerAd, first);
  pq::KoraAdsManager::HideBannerAd();

  // Alone, Pangle's banner is not there again until it has loaded.
  ads->bannerManager.workers = {banner};
  EXPECT_EQ(pq::KoraAdsManager::ShowBannerAd(), nullptr);
  EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Pangle));
  Seconds(0.5);
  EXPECT_EQ(pq::KoraAdsManager::ShowBannerAd(), banner);
  EXPECT_TRUE(pq::DesktopAdService::BannerShown(AdsPlatform::Pangle));

  // The network's dismissed notice (the desktop strip has no close of its own) loads a new
  // banner, as a close does.
  std::shared_ptr<pq::PangleBannerAd> dismissed = banner->bannerAd;
  dismissed->OnDismissed.Invoke();
  EXPECT_TRUE(dismissed->destroyed());
  EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Pangle)) << "a destroyed banner leaves the screen";
  EXPECT_FALSE(banner->isReady());
  Seconds(0.5);
  EXPECT_TRUE(banner->isReady());
}

TEST_F(PangleWorkersTest, AWorkerGoneHearsNothingOfItsAdverts) {
  SetUpPangle();
  Seconds(0.5);
  Outcome out;
  reward->ShowAd(out.OnSuccess(), out.OnFail());
  ASSERT_TRUE(ScreenUp());
  std::weak_ptr<pq::PangleRewardWorker> rewardGone = reward;
  std::weak_ptr<pq::PangleBannerWorker> bannerGone = banner;
  ASSERT_TRUE(banner->Pacing());  // a banner load on its way
  // Objects that outlive their worker (held elsewhere) are destroyed with it all the same.
  std::shared_ptr<pq::PangleRewardedAd> heldReward = reward->rewardAd;
  std::shared_ptr<pq::PangleBannerAd> heldBanner = banner->bannerAd;
  reward.reset();
  banner.reset();
  ads->rewardManager.workers.clear();
  ads->bannerManager.workers.clear();
  ASSERT_TRUE(rewardGone.expired() && bannerGone.expired());
  EXPECT_TRUE(heldReward->destroyed() && heldBanner->destroyed());

  pq::AdScreen::Current()->Close();  // the close notice finds no worker (ASan would see one freed)
  Seconds(1);
  EXPECT_EQ(pq::AdScreen::Current(), nullptr);
  EXPECT_TRUE(out.none());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
