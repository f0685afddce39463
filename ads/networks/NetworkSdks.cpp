#include "ads/networks/NetworkSdks.h"

#include "ads/networks/DesktopSdk.h"

namespace pq {

void ApplovinSdk::InitializeSdk() {
  DesktopSdk::AnswerStart(AdsPlatform::Applovin,
                          [](bool started) { OnSdkInitializedEvent.Invoke(SdkConfiguration{started}); });
}

void GoogleMobileAds::Initialize(std::function<void(InitializationStatus)> completion) {
  DesktopSdk::AnswerStart(AdsPlatform::Google, [completion = std::move(completion)](bool started) {
    if (completion) completion(InitializationStatus{started});
  });
}

void IronSourceSdk::Init(std::string key) {
  appKey = std::move(key);
  // The SDK reports completion only; a start that fails is silence, which the game times out.
  DesktopSdk::AnswerStart(AdsPlatform::IronSource, [](bool started) {
    if (started) onSdkInitializationCompletedEvent.Invoke();
  });
}

void PangleSdk::Init(PangleConfig c) {
  config = std::move(c);
  DesktopSdk::AnswerStart(AdsPlatform::Pangle, [](bool started) {
    OnInitFinished.Invoke(started, started ? 0 : 4000, started ? "" : "the desktop network refused to start");
  });
}

void UnitySdk::Initialize(std::string id, bool test, std::weak_ptr<InitializationListener> weak) {
  gameId = std::move(id);
  testMode = test;
  DesktopSdk::AnswerStart(AdsPlatform::Unity, [weak](bool started) {
    std::shared_ptr<InitializationListener> listener = weak.lock();
    if (!listener) return;
    if (started) {
      isInitialized = true;
      listener->OnInitializationComplete();
    } else {
      listener->OnInitializationFailed(1, "the desktop network refused to start");
    }
  });
}

void ResetNetworkSdks() {
  ApplovinSdk::OnSdkInitializedEvent.RemoveAllListeners();
  ApplovinSdk::sdkKey.clear();
  IronSourceSdk::onSdkInitializationCompletedEvent.RemoveAllListeners();
  IronSourceSdk::appKey.clear();
  IronSourceSdk::adaptersDebug = false;
  IronSourceSdk::validations = 0;
  PangleSdk::OnInitFinished.RemoveAllListeners();
  PangleSdk::config = {};
  UnitySdk::isInitialized = false;
  UnitySdk::isSupported = true;
  UnitySdk::gameId.clear();
  UnitySdk::testMode = false;
}

}  // namespace pq
