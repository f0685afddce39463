/*
 * Hands the same three format managers to each network's registration function in turn, so one
 * call covers five networks.
 */
#include "ads/workers/NetworkWorkers.h"

#include "ads/workers/ApplovinWorkers.h"
#include "ads/workers/GoogleWorkers.h"
#include "ads/workers/IronSourceWorkers.h"
#include "ads/workers/PangleWorkers.h"
#include "ads/workers/UnityWorkers.h"

namespace pq {

// The managers are filled in place, so a lookup in a workerMap made before this call misses these
// networks.
void RegisterNetworkWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                            RewardWorkerManager& rewards) {
  RegisterApplovinWorkers(banners, interstitials, rewards);
  RegisterGoogleWorkers(banners, interstitials, rewards);
  RegisterIronSourceWorkers(banners, interstitials, rewards);
  RegisterPangleWorkers(banners, interstitials, rewards);
  RegisterUnityWorkers(banners, interstitials, rewards);
}

}  // namespace pq
