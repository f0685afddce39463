// IronSourceRewardWorker: the rewarded video of the IronSource network. The SDK holds one
// rewarded video for the whole game and says itself whether one is available; after a show,
// or a show that failed, this worker asks for nothing more: the SDK loads the next one by
// itself. Its reward notice may come after the close: the base's wait before the callback
// lets it still pay.
// Lifetime: its SDK listeners leave with it.
#pragma once

#include "ads/RewardWorkerBase.h"
#include "ads/networks/IronSourceSdk.h"

namespace pq {

class IronSourceRewardWorker : public RewardWorkerBase {
 public:
  IronSourceRewardWorker(std::string placementId, int32_t weight);

  AdsPlatform platform() const override { return AdsPlatform::IronSource; }
  bool isReady() const override { return IronSourceSdk::RewardedVideoAvailable(); }
  void SetReady(bool) override {}
  bool Pacing() override;
  void ShowAd(AdSuccess success, AdFailure fail) override;

 private:
  void OnAvailable() { LoadSuccess(); }
  void OnLoadFailed(const IronSourceSdk::Error&) { LoadFailure(false); }
  void OnRewarded() { finish = true; }
  void OnShowFailed(const IronSourceSdk::Error&) { ShowFailure(false); }
  void OnClosed() { AdDidClose(false); }

  IronSourceSdk::Subscriptions subscriptions_;
};

}  // namespace pq
