#include "ads/networks/UnitySdk.h"

#include "ads/networks/DesktopSdk.h"

namespace pq {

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

void UnitySdk::Reset() {
  isInitialized = false;
  isSupported = true;
  gameId.clear();
  testMode = false;
}

}  // namespace pq
