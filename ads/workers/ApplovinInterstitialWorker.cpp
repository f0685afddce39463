/*
 * Connects the Applovin interstitial events to the base's load, show-failure and close handling.
 * Pacing asks for an ad, the SDK answers through the events, and ShowAd stores the caller's
 * callbacks before showing, so they are in place when a notice about the show arrives.
 */
#include "ads/workers/ApplovinInterstitialWorker.h"

#include "ads/networks/ApplovinSdk.h"

namespace pq {

ApplovinInterstitialWorker::ApplovinInterstitialWorker(std::string placementId, int32_t weight)
    : InterstitialWorkerBase(std::move(placementId), weight) {
  // Displayed and clicked change nothing here.
  ApplovinSdk::FullScreenChannel& channel = ApplovinSdk::Interstitial;
  loaded_ =
      channel.OnAdLoadedEvent.AddListener([this](const std::string&, const ApplovinSdk::AdInfo&) { LoadSuccess(); });
  loadFailed_ = channel.OnAdLoadFailedEvent.AddListener(
      [this](const std::string&, const ApplovinSdk::ErrorInfo&) { LoadFailure(true); });
  displayFailed_ = channel.OnAdDisplayFailedEvent.AddListener(
      [this](const std::string&, const ApplovinSdk::ErrorInfo&, const ApplovinSdk::AdInfo&) { ShowFailure(true); });
  hidden_ =
      channel.OnAdHiddenEvent.AddListener([this](const std::string&, const ApplovinSdk::AdInfo&) { AdDidClose(true); });
}

// The listeners capture a raw this, so all four must be removed before the object goes; a later
// notice would otherwise use a destroyed worker.
ApplovinInterstitialWorker::~ApplovinInterstitialWorker() {
  ApplovinSdk::FullScreenChannel& channel = ApplovinSdk::Interstitial;
  channel.OnAdLoadedEvent.RemoveListener(loaded_);
  channel.OnAdLoadFailedEvent.RemoveListener(loadFailed_);
  channel.OnAdDisplayFailedEvent.RemoveListener(displayFailed_);
  channel.OnAdHiddenEvent.RemoveListener(hidden_);
}

// Asked of the SDK at every call, which is why SetReady is empty in this class.
bool ApplovinInterstitialWorker::isReady() const { return ApplovinSdk::IsInterstitialReady(placementId); }

bool ApplovinInterstitialWorker::Pacing() {
  if (!InterstitialWorkerBase::Pacing()) return false;
  ApplovinSdk::LoadInterstitial(placementId);
  return true;
}

void ApplovinInterstitialWorker::ShowAd(AdSuccess complete, AdFailure fail) {
  if (!isReady()) {
    // Refused before StoreCallBacks, so this call's callbacks do not replace those stored by an
    // earlier show.
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  StoreCallBacks(std::move(complete), std::move(fail));
  ApplovinSdk::ShowInterstitial(placementId);  // no placement name, no custom data
}

}  // namespace pq
