/*
 * Ends an interstitial show: starts the next load when asked, then after the delay runs the
 * callback stored by then.
 */
#include "ads/InterstitialWorkerBase.h"

namespace pq {

void InterstitialWorkerBase::ShowFailure(bool pacing) {
  if (pacing) Pacing();
  After(CallBackDelay, [this] {
    if (failCallBack) failCallBack(KoraAdError::ShowFail);
  });
}

void InterstitialWorkerBase::AdDidClose(bool pacing) {
  if (pacing) Pacing();
  After(CallBackDelay, [this] {
    if (completeCallBack) completeCallBack();
  });
}

}  // namespace pq
