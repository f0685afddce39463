/*
 * Starts the IronSource SDK as a race between its completion event and a timer. Both paths check
 * timeoutPending_ and clear it before reporting, so whichever comes second does nothing.
 */
#include "ads/startup/IronSourceAds.h"

#include "ads/networks/DesktopSdk.h"
#include "ads/networks/NetworkSdks.h"
#include "ads/startup/IronSourceAdHandler.h"
#include "engine/GameObject.h"

namespace pq {

IronSourceAds::IronSourceAds(std::string platformId, bool debugMode)
    : AdsPlatformBase(std::move(platformId), debugMode) {
  KoraAdsManager* facade = KoraAdsManager::Instance.get();
  // The check keeps a single handler on the facade's object however many IronSourceAds are made;
  // without a facade none is added.
  if (facade && !facade->GetComponent<IronSourceAdHandler>()) facade->gameObject()->AddComponent<IronSourceAdHandler>();
}

IronSourceAds::~IronSourceAds() { Unsubscribe(); }

void IronSourceAds::Unsubscribe() {
  if (subscription_) IronSourceSdk::onSdkInitializationCompletedEvent.RemoveListener(subscription_);
  // Zero marks no subscription, so the destructor's call after a time-out removes nothing.
  subscription_ = 0;
}

void IronSourceAds::Init(PlatformCallback successCallBack, PlatformCallback failCallBack) {
  AdsPlatformBase::Init(std::move(successCallBack), std::move(failCallBack));
  std::weak_ptr<IronSourceAds> self = WeakSelf<IronSourceAds>();
  IronSourceSdk::ValidateIntegration();
  subscription_ = IronSourceSdk::onSdkInitializationCompletedEvent.AddListener([self] {
    std::shared_ptr<IronSourceAds> me = self.lock();
    if (!me || !me->timeoutPending_) return;
    me->timeoutPending_ = false;
    me->SuccessInit();
  });
  IronSourceSdk::Init(platformId);
  IronSourceSdk::SetAdaptersDebug(debugMode);
  timeoutPending_ = true;
  // Dividing by 1000.0 turns milliseconds into seconds and keeps the fraction: 2500 becomes 2.5,
  // not 2.
  DesktopSdk::After(timeoutMS / 1000.0, [self] {
    std::shared_ptr<IronSourceAds> me = self.lock();
    if (!me || !me->timeoutPending_) return;
    me->Unsubscribe();
    me->timeoutPending_ = false;
    me->FailInit();
  });
}

}  // namespace pq
