#include "ads/workers/GoogleRewardWorker.h"

namespace pq {

bool GoogleRewardWorker::Pacing() {
  if (!RewardWorkerBase::Pacing()) return false;
  std::weak_ptr<AdsWorkerBase> weak = weak_from_this();
  GoogleMobileAds::RewardedAd::Load(
      placementId, GoogleMobileAds::AdRequest{},
      [weak](std::shared_ptr<GoogleMobileAds::RewardedAd> ad, std::optional<GoogleMobileAds::AdError> error) {
        if (std::shared_ptr<AdsWorkerBase> self = weak.lock())
          static_cast<GoogleRewardWorker&>(*self).Loaded(std::move(ad), error);
      });
  return true;
}

void GoogleRewardWorker::Loaded(std::shared_ptr<GoogleMobileAds::RewardedAd> ad,
                                const std::optional<GoogleMobileAds::AdError>& error) {
  if (!ad || error) {
    LoadFailure(true);
    return;
  }
  rewardedAd = std::move(ad);
  LoadSuccess();
  // Paid and opened change nothing here.
  rewardedAd->OnAdFullScreenContentFailed.AddListener([this](const GoogleMobileAds::AdError&) { ShowFailure(true); });
  rewardedAd->OnAdFullScreenContentClosed.AddListener([this] { AdDidClose(true); });
}

void GoogleRewardWorker::ShowAd(AdSuccess success, AdFailure fail) {
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  StoreCallBacks(std::move(success), std::move(fail));  // clears finish
  // The reward may come after the close, when a newer object has replaced this one: the
  // handler holds the worker, not the object.
  std::weak_ptr<AdsWorkerBase> weak = weak_from_this();
  rewardedAd->Show([weak](const GoogleMobileAds::Reward&) {
    if (std::shared_ptr<AdsWorkerBase> self = weak.lock()) static_cast<GoogleRewardWorker&>(*self).finish = true;
  });
}

}  // namespace pq
