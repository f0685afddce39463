// UnityAds: starts the Unity SDK with the configuration's game id and the debug switch as test
// mode, listening itself; an SDK already started or not supported here fails at once.
#pragma once

#include "ads/networks/NetworkSdks.h"
#include "ads/startup/AdsPlatformBase.h"

namespace pq {

class UnityAds : public AdsPlatformBase, public UnitySdk::InitializationListener {
 public:
  using AdsPlatformBase::AdsPlatformBase;
  AdsPlatform platform() const override { return AdsPlatform::Unity; }
  void Init(PlatformCallback successCallBack, PlatformCallback failCallBack) override;

  void OnInitializationComplete() override { SuccessInit(); }
  void OnInitializationFailed(int, const std::string&) override { FailInit(); }
};

}  // namespace pq
