// GoogleMobileAds: the desktop stand-in of the Google advert network's SDK: the operations and
// notices the game uses of it. What it answers comes from DesktopSdk's scripts. The SDK is
// process-wide on a phone, hence static here.
#pragma once

#include <functional>
#include <string>

namespace pq {

struct GoogleMobileAds {
  struct InitializationStatus {
    bool ready = false;
  };
  static void Initialize(std::function<void(InitializationStatus)> completion);
  // Back to a fresh process (tests).
  static void Reset();
};

}  // namespace pq
