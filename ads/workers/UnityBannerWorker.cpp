/*
 * Wires the SDK's banner option callbacks to the base worker once, in the constructor, and reuses
 * those options for each load and show.
 */
#include "ads/workers/UnityBannerWorker.h"

namespace pq {

UnityBannerWorker::UnityBannerWorker(std::string placementId, int32_t weight)
    : BannerWorkerBase(placementId.empty() ? DefaultPlacement : std::move(placementId), weight) {
  UnitySdk::SetBannerPosition(UnitySdk::BannerPosition::BottomCenter);
  // The callbacks hold a weak reference: a captured shared_ptr would keep the token alive, and the
  // check before using this would then pass even after the worker is gone.
  std::weak_ptr<int> alive = life_;
  loadOptions.loaded = [this, alive] {
    if (alive.lock()) OnLoaded();
  };
  loadOptions.failed = [this, alive](const std::string& message) {
    if (alive.lock()) OnLoadError(message);
  };
  // A click and the banner coming on screen change nothing.
  showOptions.clicked = [] {};
  showOptions.shown = [] {};
  showOptions.hidden = [this, alive] {
    if (alive.lock()) OnHidden();
  };
}

bool UnityBannerWorker::Pacing() {
  if (!BannerWorkerBase::Pacing()) return false;
  UnitySdk::LoadBanner(placementId, loadOptions);
  return true;
}

void UnityBannerWorker::ShowAd() {
  if (isReady()) UnitySdk::ShowBanner(placementId, showOptions);
}

void UnityBannerWorker::HideAd() { UnitySdk::HideBanner(false); }

}  // namespace pq
