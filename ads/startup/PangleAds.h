// PangleAds: starts the Pangle SDK with the configuration's app id, the debug switch and the
// game's name as user data; its init-finished notice says whether it started.
#pragma once

#include "ads/startup/AdsPlatformBase.h"

namespace pq {

class PangleAds : public AdsPlatformBase {
 public:
  using AdsPlatformBase::AdsPlatformBase;
  ~PangleAds() override;
  AdsPlatform platform() const override { return AdsPlatform::Pangle; }
  void Init(PlatformCallback successCallBack, PlatformCallback failCallBack) override;

  static constexpr const char* kProductName = "Pebble Quest";

 private:
  int subscription_ = 0;
};

}  // namespace pq
