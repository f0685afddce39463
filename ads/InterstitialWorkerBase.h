// InterstitialWorkerBase: a full-screen interstitial of one network. ShowAd reports through
// exactly one of the callbacks of that show: NotReady at once, otherwise the completion or
// ShowFail CallBackDelay ms after the network's notice.
#pragma once

#include "ads/AdsWorkerBase.h"

namespace pq {

class InterstitialWorkerBase : public AdsWorkerBase {
 public:
  using AdsWorkerBase::AdsWorkerBase;

  AdSuccess completeCallBack;
  AdFailure failCallBack;

  // A network's worker: if not ready, fail(NotReady) and stop; otherwise StoreCallBacks and
  // ask the network to show. Nothing in the base.
  virtual void ShowAd(AdSuccess complete, AdFailure fail) {}

  // With `pacing` the next advert starts loading at once; the callback waits CallBackDelay.
  void ShowFailure(bool pacing);
  void AdDidClose(bool pacing);

 protected:
  // Replaces the callbacks of an earlier show.
  void StoreCallBacks(AdSuccess complete, AdFailure fail) {
    completeCallBack = std::move(complete);
    failCallBack = std::move(fail);
  }
};

}  // namespace pq
