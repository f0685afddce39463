// ApplovinBannerWorker: the Applovin banner. The SDK's banner for the ad unit is made once, at
// the bottom centre on black with no automatic refresh; every load is hidden until shown, and
// every hide loads a fresh banner (not ready until it has loaded).
// Lifetime: it listens to the SDK's banner channel from construction to destruction, and hears
// every banner notice whatever ad unit it names (one Applovin banner per game).
#pragma once

#include "ads/BannerWorkerBase.h"

namespace pq {

class ApplovinBannerWorker : public BannerWorkerBase {
 public:
  ApplovinBannerWorker(std::string placementId, int32_t weight);
  ~ApplovinBannerWorker() override;
  ApplovinBannerWorker(const ApplovinBannerWorker&) = delete;
  ApplovinBannerWorker& operator=(const ApplovinBannerWorker&) = delete;

  AdsPlatform platform() const override { return AdsPlatform::Applovin; }
  bool Pacing() override;
  void ShowAd() override;
  void HideAd() override;

 private:
  int loaded_ = 0;
  int loadFailed_ = 0;
};

}  // namespace pq
