// The Pangle network's three workers, put into the format managers' workerMap so that a
// configured Pangle entry gets a banner, an interstitial and a rewarded worker.
#pragma once

#include "ads/BannerWorkerManager.h"
#include "ads/InterstitialWorkerManager.h"
#include "ads/RewardWorkerManager.h"

namespace pq {

void RegisterPangleWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                           RewardWorkerManager& rewards);

}  // namespace pq
