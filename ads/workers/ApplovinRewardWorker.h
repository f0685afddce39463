// ApplovinRewardWorker: the Applovin rewarded video. Whether one is ready is the SDK's to say
// (for the worker's ad unit); its received-reward notice earns the reward; every outcome
// reloads.
// Lifetime: it listens to the SDK's rewarded channel from construction to destruction, and
// hears every rewarded notice whatever ad unit it names (one per game).
#pragma once

#include "ads/RewardWorkerBase.h"

namespace pq {

class ApplovinRewardWorker : public RewardWorkerBase {
 public:
  ApplovinRewardWorker(std::string placementId, int32_t weight);
  ~ApplovinRewardWorker() override;
  ApplovinRewardWorker(const ApplovinRewardWorker&) = delete;
  ApplovinRewardWorker& operator=(const ApplovinRewardWorker&) = delete;

  AdsPlatform platform() const override { return AdsPlatform::Applovin; }
  bool isReady() const override;
  void SetReady(bool) override {}
  bool Pacing() override;
  void ShowAd(AdSuccess success, AdFailure fail) override;

 private:
  int loaded_ = 0;
  int loadFailed_ = 0;
  int displayFailed_ = 0;
  int hidden_ = 0;
  int rewarded_ = 0;
};

}  // namespace pq
