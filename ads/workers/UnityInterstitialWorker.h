// UnityInterstitialWorker: an interstitial placement of the Unity network, loading again after
// every outcome. The worker is the SDK's load and show listener, held weakly by it: a worker
// gone hears nothing.
#pragma once

#include "ads/InterstitialWorkerBase.h"
#include "ads/networks/UnitySdk.h"

namespace pq {

class UnityInterstitialWorker : public InterstitialWorkerBase,
                                public UnitySdk::LoadListener,
                                public UnitySdk::ShowListener {
 public:
  static constexpr const char* DefaultPlacement = "Interstitial_Android";

  // An empty placementId is DefaultPlacement.
  UnityInterstitialWorker(std::string placementId, int32_t weight);

  AdsPlatform platform() const override { return AdsPlatform::Unity; }
  bool Pacing() override;
  void ShowAd(AdSuccess complete, AdFailure fail) override;

 private:
  void OnAdLoaded(const std::string&) override { LoadSuccess(); }
  void OnAdFailedToLoad(const std::string&, UnitySdk::LoadError, const std::string&) override { LoadFailure(true); }
  void OnShowFailed(const std::string&, UnitySdk::ShowError, const std::string&) override { ShowFailure(true); }
  void OnShowStarted(const std::string&) override {}
  void OnShowClicked(const std::string&) override {}
  void OnShowCompleted(const std::string&, UnitySdk::ShowCompletionState) override { AdDidClose(true); }

  std::shared_ptr<UnityInterstitialWorker> Self();
};

}  // namespace pq
