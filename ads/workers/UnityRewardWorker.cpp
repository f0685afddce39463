/*
 * Loads and shows one rewarded placement with the worker as its own listener, and decides from the
 * completion report whether the show counts as rewarded.
 */
#include "ads/workers/UnityRewardWorker.h"

namespace pq {

UnityRewardWorker::UnityRewardWorker(std::string placementId, int32_t weight)
    : RewardWorkerBase(placementId.empty() ? DefaultPlacement : std::move(placementId), weight) {
  UnitySdk::DeclarePlacement(this->placementId, AdFormat::Rewarded);
}

// Shares the existing ownership; a separate shared_ptr built straight from this would delete the
// worker a second time.
std::shared_ptr<UnityRewardWorker> UnityRewardWorker::Self() {
  // Empty when not held by a shared_ptr: the SDK then has no one to tell.
  return std::static_pointer_cast<UnityRewardWorker>(weak_from_this().lock());
}

bool UnityRewardWorker::Pacing() {
  if (!RewardWorkerBase::Pacing()) return false;
  std::shared_ptr<UnitySdk::LoadListener> listener = Self();
  UnitySdk::Load(placementId, listener);
  return true;
}

void UnityRewardWorker::OnShowCompleted(const std::string& placement, UnitySdk::ShowCompletionState state) {
  // Written before AdDidClose and assigned either way, so an earlier true cannot carry over:
  // Completed for this placement gives true, while another state, or Completed for another
  // placement, gives false.
  finish = placement == placementId && state == UnitySdk::ShowCompletionState::Completed;
  AdDidClose(true);
}

void UnityRewardWorker::ShowAd(AdSuccess success, AdFailure fail) {
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  StoreCallBacks(std::move(success), std::move(fail));  // and not rewarded yet
  std::shared_ptr<UnitySdk::ShowListener> listener = Self();
  UnitySdk::Show(placementId, listener);
}

}  // namespace pq
