/*
 * Adds the Unity factories to the three format managers, one for each kind of advert.
 */
#include "ads/workers/UnityWorkers.h"

#include "ads/workers/UnityBannerWorker.h"
#include "ads/workers/UnityInterstitialWorker.h"
#include "ads/workers/UnityRewardWorker.h"

namespace pq {

void RegisterUnityWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                          RewardWorkerManager& rewards) {
  // The id goes on as given, even when empty; the worker's constructor then puts its
  // DefaultPlacement in.
  banners.workerMap[AdsPlatform::Unity] = [](const std::string& id, int32_t weight) {
    return std::make_shared<UnityBannerWorker>(id, weight);
  };
  interstitials.workerMap[AdsPlatform::Unity] = [](const std::string& id, int32_t weight) {
    return std::make_shared<UnityInterstitialWorker>(id, weight);
  };
  rewards.workerMap[AdsPlatform::Unity] = [](const std::string& id, int32_t weight) {
    return std::make_shared<UnityRewardWorker>(id, weight);
  };
}

}  // namespace pq
