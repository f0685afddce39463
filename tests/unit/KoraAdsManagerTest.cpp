// The advertising facade's gates: adverts off grants rewards at once, the player's no-ads
// flag suppresses banners and interstitials but not rewarded videos, no ready worker fails
// with NoAd, a worker's own failures reach the screen's failure callback, and a new banner
// replaces the one shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"

using namespace pq;
using pqtest::AdScript;

namespace {

class KoraAdsManagerTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = engine::GameObject::Create("GameRoot")->AddComponent<GameRoot>();
    ads = engine::GameObject::Create("KoraAdsManager")->AddComponent<KoraAdsManager>();
  }
  void TearDown() override {
    engine_.reset();
    GameRoot::Instance = nullptr;
    KoraAdsManager::Instance = {};
    EngineTest::TearDown();
  }
  template <class W>
  std::shared_ptr<W> Scripted(const std::string& name) {
    auto w = std::make_shared<W>(name);
    w->script.log = &log;
    w->script.name = name;
    return w;
  }

  GameRoot* root = nullptr;
  pqtest::NoNetworks noNetworks;
  KoraAdsManager* ads = nullptr;
  std::vector<std::string> log;
};

struct Outcome {
  int success = 0;
  std::vector<KoraAdError> failures;
  AdSuccess OnSuccess() {
    return [this] { ++success; };
  }
  AdFailure OnFail() {
    return [this](KoraAdError e) { failures.push_back(e); };
  }
};

TEST_F(KoraAdsManagerTest, GatesDecideBeforeAnyWorkerIsAsked) {
  pqtest::Adopt(ads->rewardManager, Scripted<pqtest::FakeRewardWorker>("reward"));
  pqtest::Adopt(ads->interstitialManager, Scripted<pqtest::FakeInterstitialWorker>("interstitial"));
  pqtest::Adopt(ads->bannerManager, Scripted<pqtest::FakeBannerWorker>("banner"));

  // Adverts off: rewards and interstitials complete synchronously, no banner, no worker asked.
  root->isOpenAds = false;
  Outcome off;
  KoraAdsManager::ShowRewardAd(off.OnSuccess(), off.OnFail());
  KoraAdsManager::ShowInterstitialAd(off.OnSuccess(), off.OnFail());
  EXPECT_EQ(off.success, 2);
  EXPECT_EQ(KoraAdsManager::ShowBannerAd(), nullptr);
  EXPECT_TRUE(log.empty());

  // The player's no-ads flag: the rewarded video is still shown (and pays after the close
  // delay), the interstitial completes at once without showing, no banner.
  root->isOpenAds = true;
  root->userManager->isNoAd = true;
  Outcome noAd;
  KoraAdsManager::ShowInterstitialAd(noAd.OnSuccess(), noAd.OnFail());
  EXPECT_EQ(noAd.success, 1);
  KoraAdsManager::ShowRewardAd(noAd.OnSuccess(), noAd.OnFail());
  EXPECT_EQ(KoraAdsManager::ShowBannerAd(), nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"show reward"});
  E().Advance(0.6);
  EXPECT_EQ(noAd.success, 2);
  EXPECT_TRUE(noAd.failures.empty());
}

TEST_F(KoraAdsManagerTest, EveryKindOfFailureReachesTheFailureCallback) {
  Outcome o;
  // No worker at all, then only a blocked one: NoAd at once.
  KoraAdsManager::ShowRewardAd(o.OnSuccess(), o.OnFail());
  KoraAdsManager::ShowInterstitialAd(o.OnSuccess(), o.OnFail());
  KoraAdsManager::ShowRewardAd();  // no callbacks: nothing to call, nothing breaks
  EXPECT_EQ(KoraAdsManager::ShowBannerAd(), nullptr);
  auto reward = pqtest::Adopt(ads->rewardManager, Scripted<pqtest::FakeRewardWorker>("reward"));
  ads->rewardManager.block = true;
  KoraAdsManager::ShowRewardAd(o.OnSuccess(), o.OnFail());
  EXPECT_EQ(o.failures, std::vector<KoraAdError>(3, KoraAdError::NoAd));
  ads->rewardManager.block = false;

  // The network fails to show: ShowFail, only after the callback delay.
  o.failures.clear();
  reward->script.show = AdScript::Show::Fail;
  KoraAdsManager::ShowRewardAd(o.OnSuccess(), o.OnFail());
  EXPECT_TRUE(o.failures.empty());
  E().Advance(0.6);
  EXPECT_EQ(o.failures, std::vector<KoraAdError>{KoraAdError::ShowFail});

  // Closed before the reward: NotFinish, likewise delayed.
  reward->script.show = AdScript::Show::CloseEarly;
  KoraAdsManager::ShowRewardAd(o.OnSuccess(), o.OnFail());
  E().Advance(0.6);
  EXPECT_EQ(o.failures.back(), KoraAdError::NotFinish);

  // A worker that reports ready but has nothing to show when asked: NotReady, at once. (A
  // network whose own readiness changes between the fetch and the show.)
  class LiesAboutReady : public pqtest::FakeInterstitialWorker {
   public:
    using FakeInterstitialWorker::FakeInterstitialWorker;
    bool asked = false;
    bool isReady() const override { return !asked; }
    void ShowAd(AdSuccess c, AdFailure f) override {
      asked = true;
      FakeInterstitialWorker::ShowAd(std::move(c), std::move(f));
    }
  };
  pqtest::Adopt(ads->interstitialManager, std::make_shared<LiesAboutReady>("liar"));
  KoraAdsManager::ShowInterstitialAd(o.OnSuccess(), o.OnFail());
  EXPECT_EQ(o.failures.back(), KoraAdError::NotReady);
  EXPECT_EQ(o.success, 0);
  EXPECT_EQ(o.failures.size(), 3u);
}

TEST_F(KoraAdsManagerTest, OrderModeTakesTheFirstReadyWorker) {
  ads->weightMode = false;
  auto pending = Scripted<pqtest::FakeRewardWorker>("pending");
  pending->script.thenLoad = AdScript::Load::Pending;
  pqtest::Adopt(ads->rewardManager, pending);
  pqtest::Adopt(ads->rewardManager, Scripted<pqtest::FakeRewardWorker>("second"));
  pqtest::Adopt(ads->rewardManager, Scripted<pqtest::FakeRewardWorker>("third"));
  root->isOpenAds = true;
  for (int i = 0; i < 3; ++i) KoraAdsManager::ShowRewardAd();
  EXPECT_EQ(log, std::vector<std::string>(3, "show second"));
}

TEST_F(KoraAdsManagerTest, ANewBannerHidesTheOneShown) {
  root->isOpenAds = true;
  ads->weightMode = false;
  auto first = pqtest::Adopt(ads->bannerManager, Scripted<pqtest::FakeBannerWorker>("first"));
  EXPECT_EQ(KoraAdsManager::ShowBannerAd(), first);
  auto second = Scripted<pqtest::FakeBannerWorker>("second");
  pqtest::Adopt(ads->bannerManager, second);
  std::swap(ads->bannerManager.workers[0], ads->bannerManager.workers[1]);
  KoraAdsManager::ShowBannerAd();
  KoraAdsManager::HideBannerAd();
  KoraAdsManager::HideBannerAd();  // nothing shown any more
  EXPECT_EQ(log, (std::vector<std::string>{"show first", "hide first", "show second", "hide second"}));
  EXPECT_EQ(ads->showingBannerWorker, nullptr);
}

TEST_F(KoraAdsManagerTest, ASecondCopyRemovesItself) {
  auto* second = engine::GameObject::Create("KoraAdsManager")->AddComponent<KoraAdsManager>();
  engine::Handle<engine::GameObject> secondObject = second->gameObject()->handle();
  Frames(1);
  EXPECT_FALSE(secondObject.alive());
  EXPECT_EQ(KoraAdsManager::Instance.get(), ads);
}

}  // namespace
