// IronSourceSdk: the desktop stand-in of the IronSource advert network's SDK: the operations and
// notices the game uses of it. What it answers comes from DesktopSdk's scripts. The SDK is
// process-wide on a phone, hence static here.
#pragma once

#include <string>

#include "engine/ui/UiEvent.h"

namespace pq {

struct IronSourceSdk {
  static inline engine::ui::UiEvent<> onSdkInitializationCompletedEvent;
  static inline std::string appKey;
  static inline bool adaptersDebug = false;
  static inline int validations = 0;
  static void ValidateIntegration() { ++validations; }
  static void SetAdaptersDebug(bool on) { adaptersDebug = on; }
  static void Init(std::string key);
  // Back to a fresh process (tests).
  static void Reset();
};

}  // namespace pq
