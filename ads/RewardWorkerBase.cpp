/*
 * Ends a rewarded show: starts the next load when asked, then reports the outcome after the delay.
 */
#include "ads/RewardWorkerBase.h"

namespace pq {

void RewardWorkerBase::ShowFailure(bool pacing) {
  if (pacing) Pacing();
  After(CallBackDelay, [this] {
    if (failCallBack) failCallBack(KoraAdError::ShowFail);
  });
}

void RewardWorkerBase::AdDidClose(bool pacing) {
  if (pacing) Pacing();
  // `finish` is read only after the wait.
  After(CallBackDelay, [this] {
    // An earned reward without a success callback reports nothing, rather than NotFinish.
    if (finish) {
      if (successCallBack) successCallBack();
    } else if (failCallBack) {
      failCallBack(KoraAdError::NotFinish);
    }
  });
}

}  // namespace pq
