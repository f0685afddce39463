/*
 * Turns the SDK's rewarded-video events into the base worker's load, reward and close steps:
 * Pacing asks for a load, ShowAd stores the callbacks, and the events then settle the show.
 */
#include "ads/workers/IronSourceRewardWorker.h"

namespace pq {

IronSourceRewardWorker::IronSourceRewardWorker(std::string placementId, int32_t weight)
    : RewardWorkerBase(std::move(placementId), weight) {
  // Opened and clicked change nothing.
  subscriptions_.Add(IronSourceSdk::rewardedVideoAvailable, [this] { OnAvailable(); });
  subscriptions_.Add(IronSourceSdk::rewardedVideoLoadFailed,
                     [this](const IronSourceSdk::Error& e) { OnLoadFailed(e); });
  subscriptions_.Add(IronSourceSdk::rewardedVideoRewarded, [this] { OnRewarded(); });
  subscriptions_.Add(IronSourceSdk::rewardedVideoShowFailed,
                     [this](const IronSourceSdk::Error& e) { OnShowFailed(e); });
  subscriptions_.Add(IronSourceSdk::rewardedVideoClosed, [this] { OnClosed(); });
}

bool IronSourceRewardWorker::Pacing() {
  // The base decides first; when it refuses, no load request reaches the SDK.
  if (!RewardWorkerBase::Pacing()) return false;
  IronSourceSdk::LoadRewardedVideo();
  return true;
}

void IronSourceRewardWorker::ShowAd(AdSuccess success, AdFailure fail) {
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  // Stored before the show starts, so an event raised inside the SDK call already finds them.
  StoreCallBacks(std::move(success), std::move(fail));  // and not rewarded yet
  IronSourceSdk::ShowRewardedVideo();
}

}  // namespace pq
