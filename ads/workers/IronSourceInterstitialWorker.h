// IronSourceInterstitialWorker: the interstitial of the IronSource network. The SDK holds one
// interstitial for the whole game and says itself whether it is ready; after a show, or a show
// that failed, this worker asks for nothing more: the SDK loads the next one by itself.
// Lifetime: its SDK listeners leave with it.
#pragma once

#include "ads/InterstitialWorkerBase.h"
#include "ads/networks/IronSourceSdk.h"

namespace pq {

class IronSourceInterstitialWorker : public InterstitialWorkerBase {
 public:
  IronSourceInterstitialWorker(std::string placementId, int32_t weight);

  AdsPlatform platform() const override { return AdsPlatform::IronSource; }
  bool isReady() const override { return IronSourceSdk::InterstitialReady(); }
  void SetReady(bool) override {}
  bool Pacing() override;
  void ShowAd(AdSuccess complete, AdFailure fail) override;

 private:
  void OnShowFailed(const IronSourceSdk::Error&) { ShowFailure(false); }
  void OnClosed() { AdDidClose(false); }

  IronSourceSdk::Subscriptions subscriptions_;
};

}  // namespace pq
