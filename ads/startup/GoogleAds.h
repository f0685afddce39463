// GoogleAds: starts the Google mobile ads SDK; whatever status its completion carries counts
// as started (its application id is part of the build, not of the configuration).
#pragma once

#include "ads/startup/AdsPlatformBase.h"

namespace pq {

class GoogleAds : public AdsPlatformBase {
 public:
  using AdsPlatformBase::AdsPlatformBase;
  AdsPlatform platform() const override { return AdsPlatform::Google; }
  void Init(PlatformCallback successCallBack, PlatformCallback failCallBack) override;
};

}  // namespace pq
