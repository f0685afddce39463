// PangleBannerWorker: the Pangle network's banner. Every load makes a fresh banner object for
// the slot (the previous one destroyed), 320x50 at the bottom; hiding destroys the banner and
// loads the next one, so after a hide the worker is not ready until that load has answered.
// Lifetime: owns its banner object; destroying the worker destroys it, so no notice of it
// reaches a worker that is gone.
#pragma once

#include <memory>
#include <string>

#include "ads/BannerWorkerBase.h"
#include "ads/networks/PangleSdk.h"

namespace pq {

class PangleBannerWorker : public BannerWorkerBase {
 public:
  PangleBannerWorker(std::string placementId, int32_t weight) : BannerWorkerBase(std::move(placementId), weight) {}
  ~PangleBannerWorker() override;

  std::shared_ptr<PangleBannerAd> bannerAd;  // the current banner object, or none

  AdsPlatform platform() const override { return AdsPlatform::Pangle; }
  bool Pacing() override;
  void ShowAd() override;
  void HideAd() override;

 private:
  void DestroyBanner();
  void OnLoadFailed(int code, const std::string& message);
};

}  // namespace pq
