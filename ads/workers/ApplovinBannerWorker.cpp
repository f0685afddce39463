/*
 * Runs one Applovin banner through load, show and hide. Pacing starts a load only when the base's
 * Pacing agrees, the SDK's loaded and load-failed events feed the base's state, and ShowAd
 * displays the banner only while isReady holds. HideAd goes back through Pacing, so hiding also
 * asks for the next load.
 */
#include "ads/workers/ApplovinBannerWorker.h"

#include "ads/networks/ApplovinSdk.h"

namespace pq {

ApplovinBannerWorker::ApplovinBannerWorker(std::string placementId, int32_t weight)
    : BannerWorkerBase(std::move(placementId), weight) {
  // The clicked, revenue, expanded and collapsed notices change nothing here.
  loaded_ = ApplovinSdk::Banner.OnAdLoadedEvent.AddListener(
      [this](const std::string&, const ApplovinSdk::AdInfo&) { SetReady(true); });
  loadFailed_ = ApplovinSdk::Banner.OnAdLoadFailedEvent.AddListener(
      [this](const std::string&, const ApplovinSdk::ErrorInfo&) { LoadFailure(true); });
  // The this-> is needed: the plain name is the constructor's parameter, which has already been
  // moved from.
  ApplovinSdk::CreateBanner(this->placementId, ApplovinSdk::BannerPosition::BottomCenter);
  ApplovinSdk::SetBannerBackgroundColor(this->placementId, engine::Color::black());
  ApplovinSdk::StopBannerAutoRefresh(this->placementId);
}

ApplovinBannerWorker::~ApplovinBannerWorker() {
  ApplovinSdk::Banner.OnAdLoadedEvent.RemoveListener(loaded_);
  ApplovinSdk::Banner.OnAdLoadFailedEvent.RemoveListener(loadFailed_);
}

bool ApplovinBannerWorker::Pacing() {
  if (!BannerWorkerBase::Pacing()) return false;
  ApplovinSdk::LoadBanner(placementId);
  ApplovinSdk::HideBanner(placementId);  // out of sight until shown
  return true;
}

void ApplovinBannerWorker::ShowAd() {
  if (isReady()) ApplovinSdk::ShowBanner(placementId);
}

void ApplovinBannerWorker::HideAd() {
  ApplovinSdk::HideBanner(placementId);
  Pacing();
}

}  // namespace pq
