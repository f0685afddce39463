// GoogleWorkers: makes the Google workers known to the three format managers, so that a
// configured Google entry gets its banner, interstitial and rewarded worker at SetUp.
#pragma once

#include "ads/BannerWorkerManager.h"
#include "ads/InterstitialWorkerManager.h"
#include "ads/RewardWorkerManager.h"

namespace pq {

void RegisterGoogleWorkers(BannerWorkerManager& banners, InterstitialWorkerManager& interstitials,
                           RewardWorkerManager& rewards);

}  // namespace pq
