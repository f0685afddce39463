// AdsPlatformBase: the start-up of one advert network. Init asks the network's SDK to start and
// reports once, through the success or the failure callback, with the network's AdsPlatform.
// The five networks derive from it (ApplovinAds, GoogleAds, IronSourceAds, PangleAds,
// UnityAds); AdsInitManager creates them and keeps them for the run. Held by shared pointer:
// an SDK's notice that comes after its start-up object is gone is dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads/AdsTypes.h"

namespace pq {

class AdsPlatformBase : public std::enable_shared_from_this<AdsPlatformBase> {
 public:
  using PlatformCallback = std::function<void(AdsPlatform)>;
  static constexpr int timeoutMS = 10000;  // the start-up time-out of the networks that need one

  AdsPlatformBase(std::string platformId, bool debugMode) : platformId(std::move(platformId)), debugMode(debugMode) {}
  virtual ~AdsPlatformBase() = default;

  std::string platformId;
  bool debugMode = false;
  PlatformCallback initSuccessCallBack, initFailCallBack;

  virtual AdsPlatform platform() const { return AdsPlatform::None; }
  virtual void Init(PlatformCallback successCallBack, PlatformCallback failCallBack) {
    initSuccessCallBack = std::move(successCallBack);
    initFailCallBack = std::move(failCallBack);
  }

 protected:
  void SuccessInit() {
    if (initSuccessCallBack) initSuccessCallBack(platform());
  }
  void FailInit() {
    if (initFailCallBack) initFailCallBack(platform());
  }
  // A weak handle on this object of the derived type, for the SDK notices to check.
  template <class T>
  std::weak_ptr<T> WeakSelf() {
    return std::static_pointer_cast<T>(shared_from_this());
  }
};

}  // namespace pq
