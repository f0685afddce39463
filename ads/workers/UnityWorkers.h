// The Unity network's three workers, made known to the format managers.
#pragma once

#include "ads/BannerWorkerManager.h"
#include "ads/InterstitialWorkerManager.h"
#include "ads/RewardWorkerManager.h"

namespace pq {

// Puts the Unity banner, interstitial and rewarded factories into the managers' workerMap.
void RegisterUnityWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                          RewardWorkerManager& rewards);

}  // namespace pq
