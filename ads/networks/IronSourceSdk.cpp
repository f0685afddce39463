#include "ads/networks/IronSourceSdk.h"

#include "ads/networks/DesktopSdk.h"

namespace pq {

void IronSourceSdk::Init(std::string key) {
  appKey = std::move(key);
  // The SDK reports completion only; a start that fails is silence, which the game times out.
  DesktopSdk::AnswerStart(AdsPlatform::IronSource, [](bool started) {
    if (started) onSdkInitializationCompletedEvent.Invoke();
  });
}

void IronSourceSdk::Reset() {
  onSdkInitializationCompletedEvent.RemoveAllListeners();
  appKey.clear();
  adaptersDebug = false;
  validations = 0;
}

}  // namespace pq
