/*
 * Starts the Applovin SDK and turns its initialized event into the base's SuccessInit or FailInit.
 */
#include "ads/startup/ApplovinAds.h"

#include "ads/networks/NetworkSdks.h"

namespace pq {

ApplovinAds::~ApplovinAds() {
  if (subscription_) ApplovinSdk::OnSdkInitializedEvent.RemoveListener(subscription_);
}

void ApplovinAds::Init(PlatformCallback successCallBack, PlatformCallback failCallBack) {
  AdsPlatformBase::Init(std::move(successCallBack), std::move(failCallBack));
  // Weak, so the listener held by the SDK's event does not keep this object alive; a notice that
  // comes after its destruction does nothing.
  std::weak_ptr<ApplovinAds> self = WeakSelf<ApplovinAds>();
  subscription_ = ApplovinSdk::OnSdkInitializedEvent.AddListener([self](ApplovinSdk::SdkConfiguration config) {
    std::shared_ptr<ApplovinAds> me = self.lock();
    if (!me) return;
    if (config.isSuccessfullyInitialized)
      me->SuccessInit();
    else
      me->FailInit();
  });
  ApplovinSdk::SetSdkKey(platformId);
  ApplovinSdk::InitializeSdk();  // the debug switch is not one of this SDK's start-up settings
}

}  // namespace pq
