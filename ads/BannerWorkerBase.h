// BannerWorkerBase: a banner of one network. Shown and hidden on request, with no callbacks;
// a banner stays ready while it is shown.
#pragma once

#include "ads/AdsWorkerBase.h"

namespace pq {

class BannerWorkerBase : public AdsWorkerBase {
 public:
  using AdsWorkerBase::AdsWorkerBase;

  // Shows the loaded banner; does nothing when not ready. Nothing in the base.
  virtual void ShowAd() {}
  virtual void HideAd() {}

  // A banner closed by the network: load the next one when `pacing`. No delay, no callback.
  void AdDidClose(bool pacing) {
    if (pacing) Pacing();
  }
};

}  // namespace pq
