// PangleSdk: the desktop stand-in of the Pangle advert network's SDK: the operations and
// notices the game uses of it. What it answers comes from DesktopSdk's scripts. The SDK is
// process-wide on a phone, hence static here.
#pragma once

#include <map>
#include <string>

#include "engine/ui/UiEvent.h"

namespace pq {

struct PangleConfig {
  std::string appId;
  bool debugLog = false;
  std::map<std::string, std::string> userData;
};

struct PangleSdk {
  static inline engine::ui::UiEvent<bool, int, std::string> OnInitFinished;  // result, code, message
  static inline PangleConfig config;
  static void Init(PangleConfig c);
  // Back to a fresh process (tests).
  static void Reset();
};

}  // namespace pq
