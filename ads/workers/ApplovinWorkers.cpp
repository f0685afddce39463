/*
 * Fills the Applovin entry of each format manager's workerMap with a function that builds the
 * matching worker from an ad unit id and a weight.
 */
#include "ads/workers/ApplovinWorkers.h"

#include "ads/workers/ApplovinBannerWorker.h"
#include "ads/workers/ApplovinInterstitialWorker.h"
#include "ads/workers/ApplovinRewardWorker.h"

namespace pq {

void RegisterApplovinWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                             RewardWorkerManager& rewards) {
  // Assignment, so registering again replaces the entry instead of adding a second one.
  banners.workerMap[AdsPlatform::Applovin] = [](const std::string& id, int32_t weight) {
    return std::make_shared<ApplovinBannerWorker>(id, weight);
  };
  interstitials.workerMap[AdsPlatform::Applovin] = [](const std::string& id, int32_t weight) {
    return std::make_shared<ApplovinInterstitialWorker>(id, weight);
  };
  rewards.workerMap[AdsPlatform::Applovin] = [](const std::string& id, int32_t weight) {
    return std::make_shared<ApplovinRewardWorker>(id, weight);
  };
}

}  // namespace pq
