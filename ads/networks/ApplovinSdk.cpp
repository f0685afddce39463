#include "ads/networks/ApplovinSdk.h"

#include "ads/networks/DesktopSdk.h"

namespace pq {

void ApplovinSdk::InitializeSdk() {
  DesktopSdk::AnswerStart(AdsPlatform::Applovin,
                          [](bool started) { OnSdkInitializedEvent.Invoke(SdkConfiguration{started}); });
}

void ApplovinSdk::Reset() {
  OnSdkInitializedEvent.RemoveAllListeners();
  sdkKey.clear();
}

}  // namespace pq
