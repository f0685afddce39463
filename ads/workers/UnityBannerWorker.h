// UnityBannerWorker: the banner of the Unity network, at the bottom centre. Readiness is the
// SDK's banner-loaded state; hiding keeps the banner loaded, so it is shown again as it is. A
// failed load is not retried: the banner stays not ready for the run.
// Lifetime: the options handed to the SDK call this worker only while it lives.
#pragma once

#include <memory>

#include "ads/BannerWorkerBase.h"
#include "ads/networks/UnitySdk.h"

namespace pq {

class UnityBannerWorker : public BannerWorkerBase {
 public:
  static constexpr const char* DefaultPlacement = "Banner_Android";

  // An empty placementId is DefaultPlacement.
  UnityBannerWorker(std::string placementId, int32_t weight);

  AdsPlatform platform() const override { return AdsPlatform::Unity; }
  bool isReady() const override { return UnitySdk::BannerIsLoaded(); }
  void SetReady(bool) override {}
  bool Pacing() override;
  void ShowAd() override;
  void HideAd() override;

  UnitySdk::BannerLoadOptions loadOptions;
  UnitySdk::BannerShowOptions showOptions;

 private:
  void OnLoaded() { LoadSuccess(); }
  void OnLoadError(const std::string&) { LoadFailure(false); }
  void OnHidden() { AdDidClose(false); }

  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // the options' callbacks hold it weakly
};

}  // namespace pq
