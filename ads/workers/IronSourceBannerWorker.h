// IronSourceBannerWorker: the banner of the IronSource network. The SDK has one banner for the
// whole game (the ad unit id is not used): it is loaded at the bottom and hidden at once, shown
// when asked and hidden again without a reload, so it is shown again as it is. A failed load is
// not retried: the banner stays not ready for the run.
// Lifetime: its SDK listeners leave with it.
#pragma once

#include "ads/BannerWorkerBase.h"
#include "ads/networks/IronSourceSdk.h"

namespace pq {

class IronSourceBannerWorker : public BannerWorkerBase {
 public:
  IronSourceBannerWorker(std::string placementId, int32_t weight);

  AdsPlatform platform() const override { return AdsPlatform::IronSource; }
  bool Pacing() override;
  void ShowAd() override;
  void HideAd() override;

 private:
  void OnLoaded() { LoadSuccess(); }
  void OnLoadFailed(const IronSourceSdk::Error&) { LoadFailure(false); }
  void OnScreenDismissed() { AdDidClose(false); }

  IronSourceSdk::Subscriptions subscriptions_;
};

}  // namespace pq
