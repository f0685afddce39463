// The five advert networks' desktop stand-ins together (ads/networks/), for code that deals
// with all of them: the start-up classes and the tests.
#pragma once

#include "ads/networks/ApplovinSdk.h"
#include "ads/networks/GoogleMobileAds.h"
#include "ads/networks/IronSourceSdk.h"
#include "ads/networks/PangleSdk.h"
#include "ads/networks/UnitySdk.h"

namespace pq {

// Back to a fresh process: no key set, no subscriber, Unity not started (tests).
void ResetNetworkSdks();

}  // namespace pq
