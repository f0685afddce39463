// IronSourceAds: starts the IronSource SDK with the configuration's app key. The SDK reports
// only a completed start, so the start-up gives it timeoutMS of game time: the notice first is
// a success, the time-out first a failure (and the notice is no longer listened to).
// Made, it puts an IronSourceAdHandler on the advertising facade's object (KoraAdsManager::
// Instance), unless that object has one already, so the SDK hears of pause and resume.
#pragma once

#include "ads/startup/AdsPlatformBase.h"

namespace pq {

class IronSourceAds : public AdsPlatformBase {
 public:
  IronSourceAds(std::string platformId, bool debugMode);
  ~IronSourceAds() override;
  AdsPlatform platform() const override { return AdsPlatform::IronSource; }
  void Init(PlatformCallback successCallBack, PlatformCallback failCallBack) override;

 private:
  void Unsubscribe();
  int subscription_ = 0;
  bool timeoutPending_ = false;  // the time-out's cancellation: false once the notice came
};

}  // namespace pq
