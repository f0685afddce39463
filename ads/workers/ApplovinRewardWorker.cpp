/*
 * Connects the Applovin rewarded events to the base's load, show and close handling, with one more
 * listener for the reward. A show begins by storing the callbacks, which clears finish; the
 * received-reward notice sets it to true, and the hidden notice passes control to AdDidClose.
 * Pacing requests an ad when the base allows it.
 */
#include "ads/workers/ApplovinRewardWorker.h"

#include "ads/networks/ApplovinSdk.h"

namespace pq {

ApplovinRewardWorker::ApplovinRewardWorker(std::string placementId, int32_t weight)
    : RewardWorkerBase(std::move(placementId), weight) {
  // Displayed, clicked and revenue paid change nothing here.
  ApplovinSdk::FullScreenChannel& channel = ApplovinSdk::Rewarded;
  loaded_ =
      channel.OnAdLoadedEvent.AddListener([this](const std::string&, const ApplovinSdk::AdInfo&) { LoadSuccess(); });
  loadFailed_ = channel.OnAdLoadFailedEvent.AddListener(
      [this](const std::string&, const ApplovinSdk::ErrorInfo&) { LoadFailure(true); });
  displayFailed_ = channel.OnAdDisplayFailedEvent.AddListener(
      [this](const std::string&, const ApplovinSdk::ErrorInfo&, const ApplovinSdk::AdInfo&) { ShowFailure(true); });
  hidden_ =
      channel.OnAdHiddenEvent.AddListener([this](const std::string&, const ApplovinSdk::AdInfo&) { AdDidClose(true); });
  // The reward's label and amount are not used: the game pays its own reward.
  rewarded_ = channel.OnAdReceivedRewardEvent.AddListener(
      [this](const std::string&, const ApplovinSdk::Reward&, const ApplovinSdk::AdInfo&) { finish = true; });
}

// Each listener holds a raw this, so the five ids taken in the constructor are all given back
// here; one left behind could call into a destroyed worker.
ApplovinRewardWorker::~ApplovinRewardWorker() {
  ApplovinSdk::FullScreenChannel& channel = ApplovinSdk::Rewarded;
  channel.OnAdLoadedEvent.RemoveListener(loaded_);
  channel.OnAdLoadFailedEvent.RemoveListener(loadFailed_);
  channel.OnAdDisplayFailedEvent.RemoveListener(displayFailed_);
  channel.OnAdHiddenEvent.RemoveListener(hidden_);
  channel.OnAdReceivedRewardEvent.RemoveListener(rewarded_);
}

bool ApplovinRewardWorker::isReady() const { return ApplovinSdk::IsRewardedAdReady(placementId); }

bool ApplovinRewardWorker::Pacing() {
  if (!RewardWorkerBase::Pacing()) return false;
  ApplovinSdk::LoadRewardedAd(placementId);
  return true;
}

void ApplovinRewardWorker::ShowAd(AdSuccess success, AdFailure fail) {
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  // Must come before the show: clearing finish any later could wipe out a reward already noted.
  StoreCallBacks(std::move(success), std::move(fail));  // clears finish
  ApplovinSdk::ShowRewardedAd(placementId);
}

}  // namespace pq
