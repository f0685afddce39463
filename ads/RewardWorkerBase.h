// RewardWorkerBase: a rewarded video of one network. ShowAd reports through exactly one of
// the callbacks of that show: NotReady at once; otherwise, CallBackDelay ms after the close,
// success when the reward was earned and NotFinish when not, or ShowFail CallBackDelay ms
// after a failure to show. Some networks announce the reward just after the close: the
// delay lets that notice still count.
#pragma once

#include "ads/AdsWorkerBase.h"

namespace pq {

class RewardWorkerBase : public AdsWorkerBase {
 public:
  using AdsWorkerBase::AdsWorkerBase;

  bool finish = false;  // the advert being shown has earned its reward
  AdSuccess successCallBack;
  AdFailure failCallBack;

  // A network's worker: if not ready, fail(NotReady) and stop; otherwise StoreCallBacks and
  // ask the network to show; its reward notice sets `finish`. Nothing in the base.
  virtual void ShowAd(AdSuccess success, AdFailure fail) {}

  void ShowFailure(bool pacing);
  void AdDidClose(bool pacing);

 protected:
  // Replaces the callbacks of an earlier show and starts it unrewarded.
  void StoreCallBacks(AdSuccess success, AdFailure fail) {
    successCallBack = std::move(success);
    failCallBack = std::move(fail);
    finish = false;
  }
};

}  // namespace pq
