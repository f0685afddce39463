// GoogleRewardWorker: the Google rewarded video. Each load asks the SDK for a new rewarded
// object and keeps the one it hands over; the worker is ready while that object can be shown.
// The show's reward handler earns the reward. Every outcome reloads.
// Lifetime: the worker owns the kept object, so the object's notices end with the worker; a
// load answer or a reward that comes after the worker is gone is dropped.
#pragma once

#include <memory>

#include "ads/RewardWorkerBase.h"
#include "ads/networks/GoogleMobileAds.h"

namespace pq {

class GoogleRewardWorker : public RewardWorkerBase {
 public:
  using RewardWorkerBase::RewardWorkerBase;

  std::shared_ptr<GoogleMobileAds::RewardedAd> rewardedAd;  // the last loaded

  AdsPlatform platform() const override { return AdsPlatform::Google; }
  bool isReady() const override { return rewardedAd && rewardedAd->CanShowAd(); }
  void SetReady(bool) override {}
  bool Pacing() override;
  void ShowAd(AdSuccess success, AdFailure fail) override;

 private:
  void Loaded(std::shared_ptr<GoogleMobileAds::RewardedAd> ad, const std::optional<GoogleMobileAds::AdError>& error);
};

}  // namespace pq
