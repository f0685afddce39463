/*
 * Loads and shows one placement with the worker itself as listener, so the SDK's answers come back
 * as calls on this object.
 */
#include "ads/workers/UnityInterstitialWorker.h"

namespace pq {

UnityInterstitialWorker::UnityInterstitialWorker(std::string placementId, int32_t weight)
    : InterstitialWorkerBase(placementId.empty() ? DefaultPlacement : std::move(placementId), weight) {
  // The member is named through this-> because the plain name is the constructor parameter,
  // already moved from or empty.
  UnitySdk::DeclarePlacement(this->placementId, AdFormat::Interstitial);
}

std::shared_ptr<UnityInterstitialWorker> UnityInterstitialWorker::Self() {
  // Empty when not held by a shared_ptr: the SDK then has no one to tell.
  return std::static_pointer_cast<UnityInterstitialWorker>(weak_from_this().lock());
}

bool UnityInterstitialWorker::Pacing() {
  if (!InterstitialWorkerBase::Pacing()) return false;
  // An empty Self still lets the load request go out, with a null listener.
  std::shared_ptr<UnitySdk::LoadListener> listener = Self();
  UnitySdk::Load(placementId, listener);
  return true;
}

void UnityInterstitialWorker::ShowAd(AdSuccess complete, AdFailure fail) {
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  StoreCallBacks(std::move(complete), std::move(fail));
  std::shared_ptr<UnitySdk::ShowListener> listener = Self();
  UnitySdk::Show(placementId, listener);
}

}  // namespace pq
