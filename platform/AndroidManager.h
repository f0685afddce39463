// AndroidManager: the device-identity tool of the native helper library and the store-page
// jump. The root object makes one each time it is enabled. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace pq {

class AndroidManager {
 public:
  void Init() {}
  // The device identity as a complete JSON value (a quoted text), asked afresh on every
  // call; "" (and two log lines) when the tool fails.
  std::string GetDevice();
  // The device's language as its configuration reports it: "zh", "tc", another language
  // code, or nothing. On the desktop: the user's locale (see DesktopHelper).
  std::optional<std::string> GetLanguage() const;
  // Opens the game's page of the store. On the desktop: the configured store address in the
  // browser, nothing in headless runs.
  void JumpAndroidMarketShop(const std::string& appPackage, const std::string& marketPackage);
};

}  // namespace pq
