#include "ads/workers/IronSourceInterstitialWorker.h"

namespace pq {

IronSourceInterstitialWorker::IronSourceInterstitialWorker(std::string placementId, int32_t weight)
    : InterstitialWorkerBase(std::move(placementId), weight) {
  // Ready and load-failed need nothing: readiness is asked of the SDK. Opened, shown and
  // clicked change nothing either.
  subscriptions_.Add(IronSourceSdk::interstitialShowFailed, [this](const IronSourceSdk::Error& e) { OnShowFailed(e); });
  subscriptions_.Add(IronSourceSdk::interstitialClosed, [this] { OnClosed(); });
}

bool IronSourceInterstitialWorker::Pacing() {
  if (!InterstitialWorkerBase::Pacing()) return false;
  IronSourceSdk::LoadInterstitial();
  return true;
}

void IronSourceInterstitialWorker::ShowAd(AdSuccess complete, AdFailure fail) {
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  StoreCallBacks(std::move(complete), std::move(fail));
  IronSourceSdk::ShowInterstitial();
}

}  // namespace pq
