// The workers of every advert network the desktop offers, registered with the three format
// managers: each manager can then make, for a network that started, that network's worker.
#pragma once

#include "ads/BannerWorkerManager.h"
#include "ads/InterstitialWorkerManager.h"
#include "ads/RewardWorkerManager.h"

namespace pq {

void RegisterNetworkWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                            RewardWorkerManager& rewards);

}  // namespace pq
