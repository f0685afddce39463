// ApplovinSdk: the desktop stand-in of the Applovin advert network's SDK: the operations and
// notices the game uses of it. What it answers comes from DesktopSdk's scripts. The SDK is
// process-wide on a phone, hence static here.
#pragma once

#include <string>

#include "engine/ui/UiEvent.h"

namespace pq {

struct ApplovinSdk {
  struct SdkConfiguration {
    bool isSuccessfullyInitialized = false;
  };
  static inline engine::ui::UiEvent<SdkConfiguration> OnSdkInitializedEvent;
  static inline std::string sdkKey;
  static void SetSdkKey(std::string key) { sdkKey = std::move(key); }
  static void InitializeSdk();
  // Back to a fresh process (tests).
  static void Reset();
};

}  // namespace pq
