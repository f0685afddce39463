// GoogleInterstitialWorker: the Google interstitial. Each load asks the SDK for a new
// interstitial object and keeps the one it hands over; the worker is ready while that object
// can be shown. Every outcome reloads.
// Lifetime: the worker owns the kept object, so the object's notices end with the worker; a
// load answered after the worker is gone is dropped.
#pragma once

#include <memory>

#include "ads/InterstitialWorkerBase.h"
#include "ads/networks/GoogleMobileAds.h"

namespace pq {

class GoogleInterstitialWorker : public InterstitialWorkerBase {
 public:
  using InterstitialWorkerBase::InterstitialWorkerBase;

  std::shared_ptr<GoogleMobileAds::InterstitialAd> interstitial;  // the last loaded

  AdsPlatform platform() const override { return AdsPlatform::Google; }
  bool isReady() const override { return interstitial && interstitial->CanShowAd(); }
  void SetReady(bool) override {}
  bool Pacing() override;
  void ShowAd(AdSuccess complete, AdFailure fail) override;

 private:
  void Loaded(std::shared_ptr<GoogleMobileAds::InterstitialAd> ad,
              const std::optional<GoogleMobileAds::AdError>& error);
};

}  // namespace pq
