#include "ads/networks/GoogleMobileAds.h"

#include "ads/networks/DesktopSdk.h"

namespace pq {

void GoogleMobileAds::Initialize(std::function<void(InitializationStatus)> completion) {
  DesktopSdk::AnswerStart(AdsPlatform::Google, [completion = std::move(completion)](bool started) {
    if (completion) completion(InitializationStatus{started});
  });
}

void GoogleMobileAds::Reset() {}

}  // namespace pq
