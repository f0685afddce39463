// The start-up side of the five advert networks' desktop stand-ins: each network's operations
// and notices as the game's start-up classes call them (ads/startup/). What they answer comes
// from DesktopSdk's scripts. The SDKs are process-wide on a phone, hence static here.
#pragma once

#include <functional>
#include <map>
#include <memory>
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
};

struct GoogleMobileAds {
  struct InitializationStatus {
    bool ready = false;
  };
  static void Initialize(std::function<void(InitializationStatus)> completion);
};

struct IronSourceSdk {
  static inline engine::ui::UiEvent<> onSdkInitializationCompletedEvent;
  static inline std::string appKey;
  static inline bool adaptersDebug = false;
  static inline int validations = 0;
  static void ValidateIntegration() { ++validations; }
  static void SetAdaptersDebug(bool on) { adaptersDebug = on; }
  static void Init(std::string key);
};

struct PangleConfig {
  std::string appId;
  bool debugLog = false;
  std::map<std::string, std::string> userData;
};

struct PangleSdk {
  static inline engine::ui::UiEvent<bool, int, std::string> OnInitFinished;  // result, code, message
  static inline PangleConfig config;
  static void Init(PangleConfig c);
};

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
};

// Back to a fresh process: no key set, no subscriber, Unity not started (tests).
void ResetNetworkSdks();

}  // namespace pq
