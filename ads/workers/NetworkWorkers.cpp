#include "ads/workers/NetworkWorkers.h"

#include "ads/workers/ApplovinWorkers.h"
#include "ads/workers/GoogleWorkers.h"
#include "ads/workers/PangleWorkers.h"

namespace pq {

void RegisterNetworkWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                            RewardWorkerManager& rewards) {
  RegisterApplovinWorkers(banners, interstitials, rewards);
  RegisterGoogleWorkers(banners, interstitials, rewards);
  RegisterPangleWorkers(banners, interstitials, rewards);
}

}  // namespace pq
