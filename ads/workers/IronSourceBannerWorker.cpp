#include "ads/workers/IronSourceBannerWorker.h"

namespace pq {

IronSourceBannerWorker::IronSourceBannerWorker(std::string placementId, int32_t weight)
    : BannerWorkerBase(std::move(placementId), weight) {
  // Clicks, the screen it presents and leaving the game change nothing here.
  subscriptions_.Add(IronSourceSdk::bannerLoaded, [this] { OnLoaded(); });
  subscriptions_.Add(IronSourceSdk::bannerLoadFailed, [this](const IronSourceSdk::Error& e) { OnLoadFailed(e); });
  subscriptions_.Add(IronSourceSdk::bannerScreenDismissed, [this] { OnScreenDismissed(); });
}

bool IronSourceBannerWorker::Pacing() {
  if (!BannerWorkerBase::Pacing()) return false;
  IronSourceSdk::LoadBanner(IronSourceSdk::BannerSize::Standard, IronSourceSdk::BannerPosition::Bottom);
  IronSourceSdk::HideBanner();  // loaded out of sight until it is shown
  return true;
}

void IronSourceBannerWorker::ShowAd() {
  if (isReady()) IronSourceSdk::DisplayBanner();
}

void IronSourceBannerWorker::HideAd() { IronSourceSdk::HideBanner(); }

}  // namespace pq
