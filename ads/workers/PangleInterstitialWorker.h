// PangleInterstitialWorker: the Pangle network's interstitial. Every load makes a fresh
// interstitial object for the slot (the previous one destroyed); its close starts the next
// load. A show that the network fails is not reported: neither callback of that show runs and
// the worker stays ready with the advert it holds.
// Lifetime: owns its interstitial object; destroying the worker destroys it.
#pragma once

#include <memory>
#include <string>

#include "ads/InterstitialWorkerBase.h"
#include "ads/networks/PangleSdk.h"

namespace pq {

class PangleInterstitialWorker : public InterstitialWorkerBase {
 public:
  PangleInterstitialWorker(std::string placementId, int32_t weight)
      : InterstitialWorkerBase(std::move(placementId), weight) {}
  ~PangleInterstitialWorker() override;

  std::shared_ptr<PangleInterstitialAd> interstitialAd;  // the current object, or none

  AdsPlatform platform() const override { return AdsPlatform::Pangle; }
  bool Pacing() override;
  void ShowAd(AdSuccess complete, AdFailure fail) override;

 private:
  void DestroyAd();
  void OnLoadFailed(int code, const std::string& message);
};

}  // namespace pq
