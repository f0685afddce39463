// The advertising facade's gates: adverts off grants rewards at once, the player's no-ads
// flag suppresses banners and interstitials but not rewarded videos, an empty worker list
// fails with NoAd, and a new banner replaces the one shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "ads/KoraAdsManager.h"
#include "core/GameRoot.h"
#include "core/UserManager.h"

using namespace pq;

namespace {

// A worker that answers at once with its configured outcome and records what it was asked.
class FakeWorker : public AdWorker {
 public:
  explicit FakeWorker(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  bool succeed = true;
  void ShowAd(AdSuccess success, AdFailure fail) override {
    log_.push_back("show " + name_);
    if (succeed) {
      if (success) success();
    } else if (fail) {
      fail(KoraAdError::NotFinish);
    }
  }
  void HideAd() override { log_.push_back("hide " + name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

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
  std::shared_ptr<FakeWorker> Worker(const std::string& name) { return std::make_shared<FakeWorker>(log, name); }

  GameRoot* root = nullptr;
  KoraAdsManager* ads = nullptr;
  std::vector<std::string> log;
};

struct Outcome {
  int success = 0, failNoAd = 0, failOther = 0;
  AdSuccess OnSuccess() {
    return [this] { ++success; };
  }
  AdFailure OnFail() {
    return [this](KoraAdError e) { ++(e == KoraAdError::NoAd ? failNoAd : failOther); };
  }
};

TEST_F(KoraAdsManagerTest, GatesDecideBeforeAnyWorkerIsAsked) {
  ads->rewardManager.workers.push_back(Worker("reward"));
  ads->interstitialManager.workers.push_back(Worker("interstitial"));
  ads->bannerManager.workers.push_back(Worker("banner"));

  // Adverts off: rewards and interstitials complete synchronously, no banner, no worker asked.
  root->isOpenAds = false;
  Outcome off;
  KoraAdsManager::ShowRewardAd(off.OnSuccess(), off.OnFail());
  KoraAdsManager::ShowInterstitialAd(off.OnSuccess(), off.OnFail());
  EXPECT_EQ(off.success, 2);
  EXPECT_EQ(KoraAdsManager::ShowBannerAd(), nullptr);
  EXPECT_TRUE(log.empty());

  // The player's no-ads flag: the rewarded video is still shown, the rest is suppressed.
  root->isOpenAds = true;
  root->userManager->isNoAd = true;
  Outcome noAd;
  KoraAdsManager::ShowRewardAd(noAd.OnSuccess(), noAd.OnFail());
  KoraAdsManager::ShowInterstitialAd(noAd.OnSuccess(), noAd.OnFail());
  EXPECT_EQ(noAd.success, 2);
  EXPECT_EQ(KoraAdsManager::ShowBannerAd(), nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"show reward"});
}

TEST_F(KoraAdsManagerTest, WithoutWorkersRequestsFailWithNoAd) {
  Outcome o;
  KoraAdsManager::ShowRewardAd(o.OnSuccess(), o.OnFail());
  KoraAdsManager::ShowInterstitialAd(o.OnSuccess(), o.OnFail());
  KoraAdsManager::ShowRewardAd();  // no callbacks: nothing to call, nothing breaks
  EXPECT_EQ(o.success, 0);
  EXPECT_EQ(o.failNoAd, 2);
  EXPECT_EQ(KoraAdsManager::ShowBannerAd(), nullptr);

  // A blocked list behaves as an empty one; a worker's own failure is passed on as it is.
  auto reward = Worker("reward");
  reward->succeed = false;
  ads->rewardManager.workers.push_back(reward);
  ads->rewardManager.block = true;
  KoraAdsManager::ShowRewardAd(o.OnSuccess(), o.OnFail());
  EXPECT_EQ(o.failNoAd, 3);
  ads->rewardManager.block = false;
  KoraAdsManager::ShowRewardAd(o.OnSuccess(), o.OnFail());
  EXPECT_EQ(o.failOther, 1);
}

TEST_F(KoraAdsManagerTest, ANewBannerHidesTheOneShown) {
  auto first = Worker("first");
  ads->bannerManager.workers.push_back(first);
  EXPECT_EQ(KoraAdsManager::ShowBannerAd(), first);
  ads->bannerManager.workers.insert(ads->bannerManager.workers.begin(), Worker("second"));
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
