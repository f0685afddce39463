/*
 * Gives each format manager a function, stored under AdsPlatform::Google, that makes its Google
 * worker from an id and a weight.
 */
#include "ads/workers/GoogleWorkers.h"

#include "ads/workers/GoogleBannerWorker.h"
#include "ads/workers/GoogleInterstitialWorker.h"
#include "ads/workers/GoogleRewardWorker.h"

namespace pq {

void RegisterGoogleWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                           RewardWorkerManager& rewards) {
  banners.workerMap[AdsPlatform::Google] = [](const std::string& id, int32_t weight) {
    return std::make_shared<GoogleBannerWorker>(id, weight);
  };
  interstitials.workerMap[AdsPlatform::Google] = [](const std::string& id, int32_t weight) {
    // make_shared matters here: the interstitial and rewarded workers call weak_from_this, which
    // gives an empty pointer for an object that no shared_ptr owns.
    return std::make_shared<GoogleInterstitialWorker>(id, weight);
  };
  rewards.workerMap[AdsPlatform::Google] = [](const std::string& id, int32_t weight) {
    return std::make_shared<GoogleRewardWorker>(id, weight);
  };
}

}  // namespace pq
