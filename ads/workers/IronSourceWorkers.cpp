/*
 * Enters one factory per advert format under the IronSource key, so the managers can build this
 * network's workers without naming their classes.
 */
#include "ads/workers/IronSourceWorkers.h"

#include "ads/workers/IronSourceBannerWorker.h"
#include "ads/workers/IronSourceInterstitialWorker.h"
#include "ads/workers/IronSourceRewardWorker.h"

namespace pq {

void RegisterIronSourceWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                               RewardWorkerManager& rewards) {
  // Assignment replaces a factory already under this key, and the lambda captures nothing, so it
  // can outlive this call.
  banners.workerMap[AdsPlatform::IronSource] = [](const std::string& id, int32_t weight) {
    return std::make_shared<IronSourceBannerWorker>(id, weight);
  };
  interstitials.workerMap[AdsPlatform::IronSource] = [](const std::string& id, int32_t weight) {
    return std::make_shared<IronSourceInterstitialWorker>(id, weight);
  };
  rewards.workerMap[AdsPlatform::IronSource] = [](const std::string& id, int32_t weight) {
    return std::make_shared<IronSourceRewardWorker>(id, weight);
  };
}

}  // namespace pq
