// ApplovinAds: starts the Applovin SDK with the configuration's SDK key; its initialized
// notice says whether it started.
#pragma once

#include "ads/startup/AdsPlatformBase.h"

namespace pq {

class ApplovinAds : public AdsPlatformBase {
 public:
  using AdsPlatformBase::AdsPlatformBase;
  ~ApplovinAds() override;
  AdsPlatform platform() const override { return AdsPlatform::Applovin; }
  void Init(PlatformCallback successCallBack, PlatformCallback failCallBack) override;

 private:
  int subscription_ = 0;
};

}  // namespace pq
