// PangleRewardWorker: the Pangle network's rewarded video. Every load makes a fresh rewarded
// object for the slot (the previous one destroyed). The earned-reward notice pays, the
// earn-reward-failed notice does not; the close starts the next load at once, which destroys
// the object shown, so a reward that object would announce after its close never arrives. A
// show that the network fails is not reported, as for the interstitial.
// Lifetime: owns its rewarded object; destroying the worker destroys it.
#pragma once

#include <memory>
#include <string>

#include "ads/RewardWorkerBase.h"
#include "ads/networks/PangleSdk.h"

namespace pq {

class PangleRewardWorker : public RewardWorkerBase {
 public:
  PangleRewardWorker(std::string placementId, int32_t weight) : RewardWorkerBase(std::move(placementId), weight) {}
  ~PangleRewardWorker() override;

  std::shared_ptr<PangleRewardedAd> rewardAd;  // the current object, or none

  AdsPlatform platform() const override { return AdsPlatform::Pangle; }
  bool Pacing() override;
  void ShowAd(AdSuccess success, AdFailure fail) override;

 private:
  void DestroyAd();
  void OnLoadFailed(int code, const std::string& message);
};

}  // namespace pq
