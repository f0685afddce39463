/*
 * Loads Google interstitials one object at a time: Pacing sends the request, Loaded keeps the
 * answer and hooks its events, and ShowAd shows the kept object.
 */
#include "ads/workers/GoogleInterstitialWorker.h"

namespace pq {

bool GoogleInterstitialWorker::Pacing() {
  if (!InterstitialWorkerBase::Pacing()) return false;
  std::weak_ptr<AdsWorkerBase> weak = weak_from_this();
  GoogleMobileAds::InterstitialAd::Load(
      placementId, GoogleMobileAds::AdRequest{},
      [weak](std::shared_ptr<GoogleMobileAds::InterstitialAd> ad, std::optional<GoogleMobileAds::AdError> error) {
        // The locked pointer also keeps the worker alive until Loaded returns.
        if (std::shared_ptr<AdsWorkerBase> self = weak.lock())
          static_cast<GoogleInterstitialWorker&>(*self).Loaded(std::move(ad), error);
      });
  return true;
}

void GoogleInterstitialWorker::Loaded(std::shared_ptr<GoogleMobileAds::InterstitialAd> ad,
                                      const std::optional<GoogleMobileAds::AdError>& error) {
  // A missing object counts as a failed load even when no error comes with it.
  if (!ad || error) {
    LoadFailure(true);
    return;
  }
  // Stored before LoadSuccess, so isReady already looks at the new ad when the base handles the
  // load.
  interstitial = std::move(ad);
  LoadSuccess();
  interstitial->OnAdFullScreenContentFailed.AddListener([this](const GoogleMobileAds::AdError&) { ShowFailure(true); });
  interstitial->OnAdFullScreenContentClosed.AddListener([this] { AdDidClose(true); });
}

void GoogleInterstitialWorker::ShowAd(AdSuccess complete, AdFailure fail) {
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  StoreCallBacks(std::move(complete), std::move(fail));
  interstitial->Show();
}

}  // namespace pq
