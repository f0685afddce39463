/*
 * Puts the five networks' process-wide state back in one call.
 */
#include "ads/networks/NetworkSdks.h"

namespace pq {

void ResetNetworkSdks() {
  ApplovinSdk::Reset();
  GoogleMobileAds::Reset();
  IronSourceSdk::Reset();
  PangleSdk::Reset();
  UnitySdk::Reset();
}

}  // namespace pq
