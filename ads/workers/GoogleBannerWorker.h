// GoogleBannerWorker: the Google banner. Each load makes a new 320x50 banner view at the bottom
// of the screen (the previous one destroyed) and hides it until shown; a hide keeps it loaded,
// to be shown again as it is. When the page a banner click opened is closed, the view is
// destroyed and a new one loads.
// Lifetime: the worker owns its banner view; the view's notices end with it.
#pragma once

#include <memory>

#include "ads/BannerWorkerBase.h"
#include "ads/networks/GoogleMobileAds.h"

namespace pq {

class GoogleBannerWorker : public BannerWorkerBase {
 public:
  using BannerWorkerBase::BannerWorkerBase;
  ~GoogleBannerWorker() override;

  std::shared_ptr<GoogleMobileAds::BannerView> bannerView;  // none before the first load

  AdsPlatform platform() const override { return AdsPlatform::Google; }
  bool Pacing() override;
  void ShowAd() override;
  void HideAd() override;

 private:
  void DropView();
};

}  // namespace pq
