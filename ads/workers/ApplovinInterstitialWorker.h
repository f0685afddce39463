// ApplovinInterstitialWorker: the Applovin interstitial. Whether one is ready is the SDK's to
// say (for the worker's ad unit); every outcome reloads.
// Lifetime: it listens to the SDK's interstitial channel from construction to destruction, and
// hears every interstitial notice whatever ad unit it names (one per game).
#pragma once

#include "ads/InterstitialWorkerBase.h"

namespace pq {

class ApplovinInterstitialWorker : public InterstitialWorkerBase {
 public:
  ApplovinInterstitialWorker(std::string placementId, int32_t weight);
  ~ApplovinInterstitialWorker() override;
  ApplovinInterstitialWorker(const ApplovinInterstitialWorker&) = delete;
  ApplovinInterstitialWorker& operator=(const ApplovinInterstitialWorker&) = delete;

  AdsPlatform platform() const override { return AdsPlatform::Applovin; }
  bool isReady() const override;
  void SetReady(bool) override {}
  bool Pacing() override;
  void ShowAd(AdSuccess complete, AdFailure fail) override;

 private:
  int loaded_ = 0;
  int loadFailed_ = 0;
  int displayFailed_ = 0;
  int hidden_ = 0;
};

}  // namespace pq
