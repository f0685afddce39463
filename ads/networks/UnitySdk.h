// UnitySdk: the desktop stand-in of the Unity advert network's SDK: the operations and
// notices the game uses of it. What it answers comes from DesktopSdk's scripts. The SDK is
// process-wide on a phone, hence static here.
#pragma once

#include <memory>
#include <string>

namespace pq {

struct UnitySdk {
  struct InitializationListener {
    virtual ~InitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(int error, const std::string& message) = 0;
  };
  static inline bool isInitialized = false;
  static inline bool isSupported = true;
  static inline std::string gameId;
  static inline bool testMode = false;
  // A listener gone by the time of the answer hears nothing.
  static void Initialize(std::string id, bool test, std::weak_ptr<InitializationListener> listener);
  // Back to a fresh process (tests).
  static void Reset();
};

}  // namespace pq
