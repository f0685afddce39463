/*
 * Gives the banner, interstitial and reward managers a way to build Pangle workers, each through a
 * factory stored under the Pangle key.
 */
#include "ads/workers/PangleWorkers.h"

#include <memory>

#include "ads/workers/PangleBannerWorker.h"
#include "ads/workers/PangleInterstitialWorker.h"
#include "ads/workers/PangleRewardWorker.h"

namespace pq {

void RegisterPangleWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                           RewardWorkerManager& rewards) {
  // Every call of the factory makes a new worker held by a shared_ptr; running the registration
  // again just overwrites the same key.
  banners.workerMap[AdsPlatform::Pangle] = [](const std::string& placementId, int32_t weight) {
    return std::make_shared<PangleBannerWorker>(placementId, weight);
  };
  interstitials.workerMap[AdsPlatform::Pangle] = [](const std::string& placementId, int32_t weight) {
    return std::make_shared<PangleInterstitialWorker>(placementId, weight);
  };
  rewards.workerMap[AdsPlatform::Pangle] = [](const std::string& placementId, int32_t weight) {
    return std::make_shared<PangleRewardWorker>(placementId, weight);
  };
}

}  // namespace pq
