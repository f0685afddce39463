// UnityRewardWorker: a rewarded placement of the Unity network, loading again after every
// outcome. The reward is earned when the SDK reports this placement's show completed (watched
// to its end); skipped or of unknown end, it is not. The worker is the SDK's load and show
// listener, held weakly by it: a worker gone hears nothing.
#pragma once

#include "ads/RewardWorkerBase.h"
#include "ads/networks/UnitySdk.h"

namespace pq {

class UnityRewardWorker : public RewardWorkerBase, public UnitySdk::LoadListener, public UnitySdk::ShowListener {
 public:
  static constexpr const char* DefaultPlacement = "Rewarded_Android";

  // An empty placementId is DefaultPlacement.
  UnityRewardWorker(std::string placementId, int32_t weight);

  AdsPlatform platform() const override { return AdsPlatform::Unity; }
  bool Pacing() override;
  void ShowAd(AdSuccess success, AdFailure fail) override;

 private:
  void OnAdLoaded(const std::string&) override { LoadSuccess(); }
  void OnAdFailedToLoad(const std::string&, UnitySdk::LoadError, const std::string&) override { LoadFailure(true); }
  void OnShowFailed(const std::string&, UnitySdk::ShowError, const std::string&) override { ShowFailure(true); }
  void OnShowStarted(const std::string&) override {}
  void OnShowClicked(const std::string&) override {}
  void OnShowCompleted(const std::string& placement, UnitySdk::ShowCompletionState state) override;

  std::shared_ptr<UnityRewardWorker> Self();
};

}  // namespace pq
