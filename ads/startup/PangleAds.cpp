/*
 * Starts the Pangle SDK and maps the boolean of its init-finished event to the base's success or
 * failure, ignoring the number and text that come with it.
 */
#include "ads/startup/PangleAds.h"

#include "ads/networks/NetworkSdks.h"

namespace pq {

PangleAds::~PangleAds() {
  if (subscription_) PangleSdk::OnInitFinished.RemoveListener(subscription_);
}

void PangleAds::Init(PlatformCallback successCallBack, PlatformCallback failCallBack) {
  AdsPlatformBase::Init(std::move(successCallBack), std::move(failCallBack));
  std::weak_ptr<PangleAds> self = WeakSelf<PangleAds>();
  // Subscribed before PangleSdk::Init, so a notice raised during that call is heard too.
  subscription_ = PangleSdk::OnInitFinished.AddListener([self](bool result, int, std::string) {
    std::shared_ptr<PangleAds> me = self.lock();
    if (!me) return;
    if (result)
      me->SuccessInit();
    else
      me->FailInit();
  });
  PangleSdk::Init({platformId, debugMode, {{"app_name", kProductName}}});
}

}  // namespace pq
