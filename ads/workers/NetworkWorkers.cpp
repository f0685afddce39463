#include "ads/workers/NetworkWorkers.h"

namespace pq {

void RegisterNetworkWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                            RewardWorkerManager& rewards) {}

}  // namespace pq
