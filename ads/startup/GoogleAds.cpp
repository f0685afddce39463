/*
 * Hands the Google start-up a completion that reports success if this object still exists, and
 * calls no failure path of its own.
 */
#include "ads/startup/GoogleAds.h"

#include "ads/networks/NetworkSdks.h"

namespace pq {

void GoogleAds::Init(PlatformCallback successCallBack, PlatformCallback failCallBack) {
  AdsPlatformBase::Init(std::move(successCallBack), std::move(failCallBack));
  std::weak_ptr<GoogleAds> self = WeakSelf<GoogleAds>();
  GoogleMobileAds::Initialize([self](GoogleMobileAds::InitializationStatus) {
    if (std::shared_ptr<GoogleAds> me = self.lock()) me->SuccessInit();
  });
}

}  // namespace pq
