/*
 * Owns a Google banner view and replaces it at every load that the base's Pacing allows. The
 * view's own events report loaded, failed and closed to the base, and ShowAd and HideAd touch the
 * view only when there is one.
 */
#include "ads/workers/GoogleBannerWorker.h"

namespace pq {

GoogleBannerWorker::~GoogleBannerWorker() { DropView(); }

void GoogleBannerWorker::DropView() {
  if (bannerView) bannerView->Destroy();
  bannerView.reset();
}

bool GoogleBannerWorker::Pacing() {
  if (!BannerWorkerBase::Pacing()) return false;
  DropView();
  bannerView = GoogleMobileAds::BannerView::Create(placementId, GoogleMobileAds::kBannerSize,
                                                   GoogleMobileAds::AdPosition::Bottom);
  // The view is this worker's own: its notices cannot outlive the worker. Opening the full
  // screen changes nothing here.
  bannerView->OnBannerAdLoaded.AddListener([this] { LoadSuccess(); });
  bannerView->OnBannerAdLoadFailed.AddListener([this](const GoogleMobileAds::AdError&) { LoadFailure(true); });
  bannerView->OnAdFullScreenContentClosed.AddListener([this] {
    DropView();
    AdDidClose(true);
  });
  // The listeners are attached before this request, so an outcome reported during the call is not
  // missed.
  bannerView->LoadAd(GoogleMobileAds::AdRequest{});
  bannerView->Hide();
  return true;
}

void GoogleBannerWorker::ShowAd() {
  if (isReady() && bannerView) bannerView->Show();
}

void GoogleBannerWorker::HideAd() {
  if (bannerView) bannerView->Hide();
}

}  // namespace pq
