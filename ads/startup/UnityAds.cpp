/*
 * Starts the Unity SDK with this object as the listener that receives the outcome.
 */
#include "ads/startup/UnityAds.h"

namespace pq {

void UnityAds::Init(PlatformCallback successCallBack, PlatformCallback failCallBack) {
  AdsPlatformBase::Init(std::move(successCallBack), std::move(failCallBack));
  if (UnitySdk::isInitialized || !UnitySdk::isSupported) {
    FailInit();
    return;
  }
  // shared_from_this requires that a shared_ptr already owns this object.
  std::shared_ptr<UnityAds> self = std::static_pointer_cast<UnityAds>(shared_from_this());
  UnitySdk::Initialize(platformId, debugMode, std::weak_ptr<UnitySdk::InitializationListener>(self));
}

}  // namespace pq
