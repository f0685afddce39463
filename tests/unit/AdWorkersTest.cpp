// The advertising workers and their managers: weighted and ordered choice among ready
// workers, making workers from the configuration, the failed-load count with its freeze in
// game time, and the delayed callbacks of a rewarded video (a late reward still pays).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "ads/BannerWorkerManager.h"
#include "ads/InterstitialWorkerManager.h"
#include "ads/RewardWorkerManager.h"

using namespace pq;
using pqtest::AdScript;
using pqtest::FakeRewardWorker;

namespace {

struct Host : engine::Component {};

class AdWorkersTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Host* host = engine::GameObject::Create("Host")->AddComponent<Host>();
    rewards.host = host->HandleAs<engine::Component>(host);
  }
  std::shared_ptr<FakeRewardWorker> Add(int32_t weight, bool ready = true) {
    auto w = std::make_shared<FakeRewardWorker>("r" + std::to_string(rewards.workers.size()), weight);
    if (!ready) w->script.thenLoad = AdScript::Load::Pending;
    return pqtest::Adopt(rewards, w);
  }
  RewardWorkerManager rewards;
};

TEST_F(AdWorkersTest, WeightedChoiceFollowsTheWeights) {
  auto three = Add(3);
  auto one = Add(1);
  // 4000 draws with p = 3/4: the count of `three` has mean 3000 and standard deviation
  // sqrt(4000 * 3/4 * 1/4) ~ 27.4. Five deviations (+-137) leave a fair draw outside with
  // probability below 1e-6, while a draw that ignores the weights (2000) or favours one
  // worker further (e.g. 3/4 of the total weight counted twice) lands far outside.
  const int draws = 4000;
  int threes = 0;
  for (int i = 0; i < draws; ++i) {
    std::shared_ptr<RewardWorkerBase> w = rewards.FetchWorkerByWeight();
    ASSERT_TRUE(w == three || w == one);
    threes += w == three;
  }
  EXPECT_NEAR(threes, 3000, 137);
}

TEST_F(AdWorkersTest, ChoiceAmongReadyWorkers) {
  struct Case {
    const char* what;
    std::vector<int32_t> weights;
    std::vector<bool> ready;
    std::vector<int> byWeight;  // the workers a weighted fetch may return (none: empty)
    int byOrder;                // -1: none
  };
  const Case cases[] = {
      {"weight 0 loses to weight 5", {0, 5}, {true, true}, {1}, 0},
      {"weight 0 alone is the fallback", {0, 5}, {true, false}, {0}, 0},
      {"negative weights are fallbacks too", {-2, 0}, {true, true}, {0, 1}, 0},
      {"the first not ready: the second", {4, 1}, {false, true}, {1}, 1},
      {"none ready", {1, 1}, {false, false}, {}, -1},
      {"no workers", {}, {}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewards.workers.clear();
    for (size_t i = 0; i < c.weights.size(); ++i) Add(c.weights[i], c.ready[i]);
    std::vector<bool> seen(c.weights.size(), false);
    for (int draw = 0; draw < 200; ++draw) {
      std::shared_ptr<RewardWorkerBase> w = rewards.FetchWorkerByWeight();
      if (c.byWeight.empty()) {
        ASSERT_EQ(w, nullptr);
        continue;
      }
      int index = -1;
      for (size_t i = 0; i < rewards.workers.size(); ++i)
        if (rewards.workers[i] == w) index = static_cast<int>(i);
      ASSERT_NE(std::find(c.byWeight.begin(), c.byWeight.end(), index), c.byWeight.end()) << index;
      seen[index] = true;
    }
    for (int i : c.byWeight) EXPECT_TRUE(seen[i]) << "worker " << i << " never drawn";
    EXPECT_EQ(rewards.FetchWorkerByOrder(), c.byOrder < 0 ? nullptr : rewards.workers[c.byOrder]);
  }
}

TEST_F(AdWorkersTest, SetUpMakesOneWorkerPerKnownNetworkAndStartsItsLoad) {
  std::vector<std::string> made;
  InterstitialWorkerManager manager;
  manager.host = rewards.host;
  manager.workerMap[AdsPlatform::Unity] = [&made](const std::string& id, int32_t weight) {
    made.push_back(id + "/" + std::to_string(weight));
    return std::make_shared<pqtest::FakeInterstitialWorker>(id, weight);
  };
  manager.SetUp({});
  EXPECT_TRUE(manager.workers.empty());
  EXPECT_EQ(manager.FetchWorkerByWeight(), nullptr);

  manager.SetUp({AdsConfig(AdsPlatform::FaceBook, "k", "b", "i", "r", 1),
                 AdsConfig(AdsPlatform::Unity, "game", " ban ", "\tinter \n", "rew", 7),
                 AdsConfig(AdsPlatform::Google, "", "b", "i", "r", 1)});
  EXPECT_EQ(made, std::vector<std::string>{"inter/7"}) << "the interstitial id, trimmed; others skipped";
  ASSERT_EQ(manager.workers.size(), 1u);
  auto* worker = static_cast<pqtest::FakeInterstitialWorker*>(manager.workers[0].get());
  EXPECT_EQ(worker->statusDelegate, &manager);
  EXPECT_EQ(worker->script.loadRequests, 1);
  EXPECT_TRUE(worker->isReady());

  // Blocked: a close with pacing asks for no new load, and the worker stays as it was.
  manager.block = true;
  worker->AdDidClose(true);
  EXPECT_EQ(worker->script.loadRequests, 1);
  manager.block = false;
  worker->AdDidClose(true);
  EXPECT_EQ(worker->script.loadRequests, 2);
}

TEST_F(AdWorkersTest, TenFailedLoadsFreezeTheWorkerForFiveMinutesOfGameTime) {
  auto w = std::make_shared<FakeRewardWorker>();
  w->script.loads.assign(10, AdScript::Load::Fail);
  w->script.thenLoad = AdScript::Load::Pending;
  pqtest::Adopt(rewards, w);
  EXPECT_EQ(w->script.loadRequests, 10) << "the first load and nine immediate retries";
  EXPECT_EQ(w->pacingFailCount, 10);
  EXPECT_TRUE(w->isFreeze);
  EXPECT_FALSE(w->Pacing()) << "no load while frozen";

  E().Advance(299.5);
  EXPECT_EQ(w->script.loadRequests, 10);
  EXPECT_TRUE(w->isFreeze);
  E().Advance(1.0);
  EXPECT_FALSE(w->isFreeze);
  EXPECT_EQ(w->script.loadRequests, 11);
  EXPECT_EQ(w->pacingFailCount, 0);

  // A paused game does not thaw it: the freeze counts game time.
  w->script.loads.assign(10, AdScript::Load::Fail);
  w->LoadFailure(true);
  ASSERT_TRUE(w->isFreeze);
  E().SetTimeScale(0);
  for (int i = 0; i < 400; ++i) E().Step(1.0);  // 400 s of real time
  EXPECT_TRUE(w->isFreeze);
  E().SetTimeScale(1);
  E().Advance(301);
  EXPECT_FALSE(w->isFreeze);
}

TEST_F(AdWorkersTest, ASuccessInBetweenDoesNotResetTheFailureCount) {
  auto w = std::make_shared<FakeRewardWorker>();
  w->script.loads.assign(4, AdScript::Load::Fail);
  w->script.loads.push_back(AdScript::Load::Succeed);
  w->script.thenLoad = AdScript::Load::Fail;
  pqtest::Adopt(rewards, w);
  EXPECT_TRUE(w->isReady());
  EXPECT_EQ(w->pacingFailCount, 4);

  // The shown advert closes; the next loads all fail: six more make ten.
  w->ShowAd({}, {});
  EXPECT_EQ(w->script.loadRequests, 5 + 6);
  EXPECT_EQ(w->pacingFailCount, 10);
  EXPECT_TRUE(w->isFreeze);

  // A failure reported without pacing neither counts nor retries.
  auto stalled = std::make_shared<FakeRewardWorker>();
  stalled->script.pacing = false;
  stalled->script.thenLoad = AdScript::Load::Fail;
  pqtest::Adopt(rewards, stalled);
  EXPECT_EQ(stalled->script.loadRequests, 1);
  EXPECT_EQ(stalled->pacingFailCount, 0);
  EXPECT_FALSE(stalled->isReady());
}

TEST_F(AdWorkersTest, RewardedOutcomeComesHalfASecondAfterTheClose) {
  struct Case {
    const char* what;
    double rewardAfter;  // seconds after the close; < 0: never rewarded
    bool paid;
  };
  for (Case c : {Case{"reward before the close", 0.0, true}, Case{"reward 200 ms after the close", 0.2, true},
                 Case{"closed early", -1, false}}) {
    SCOPED_TRACE(c.what);
    auto w = Add(1);
    w->script.show = AdScript::Show::Open;  // the test plays the network's notices
    int paid = 0;
    std::vector<KoraAdError> failed;
    w->ShowAd([&paid] { ++paid; }, [&failed](KoraAdError e) { failed.push_back(e); });
    if (c.rewardAfter == 0.0) w->finish = true;
    w->AdDidClose(true);
    EXPECT_EQ(w->script.loadRequests, 2) << "the next advert loads at the close";
    if (c.rewardAfter > 0) {
      E().Advance(c.rewardAfter);
      w->finish = true;
    }
    E().Advance(0.45 - std::max(c.rewardAfter, 0.0));
    EXPECT_EQ(paid + failed.size(), 0u) << "nothing before the delay";
    E().Advance(0.1);
    EXPECT_EQ(paid, c.paid ? 1 : 0);
    EXPECT_EQ(failed, c.paid ? std::vector<KoraAdError>{} : std::vector<KoraAdError>{KoraAdError::NotFinish});
  }
}

}  // namespace
