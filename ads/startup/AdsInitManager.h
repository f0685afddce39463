// AdsInitManager: starts the configured advert networks and reports, once every one of them has
// answered (or timed out), the list of those that started, in the order of their answers. The
// facade sets up workers for those networks only. A configuration for a network without a
// start-up class (None, FaceBook) is skipped.
// Lifetime: keeps the start-up objects of the last SetUp for the rest of the run; a notice for
// an earlier SetUp's object is dropped with that object.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/startup/AdsPlatformBase.h"

namespace pq {

class AdsInitManager {
 public:
  using FinishCallback = std::function<void(std::vector<AdsPlatform> successPlatforms)>;

  std::vector<std::shared_ptr<AdsPlatformBase>> loadPlatforms;
  std::vector<AdsPlatform> successPlatforms;
  int32_t loadedCount = 0;
  FinishCallback loadFinisCallBack;

  // The start-up class of `platform`, made with the network's id and the debug switch; nullptr
  // for a network without one.
  static std::shared_ptr<AdsPlatformBase> Create(AdsPlatform platform, const std::string& platformId, bool debugMode);

  void SetUp(const std::vector<AdsConfig>& configs, bool debugMode, FinishCallback finish);
  void PlatformInitSuccess(AdsPlatform platform);
  void PlatformInitFail(AdsPlatform platform);
  void CheckLoadFinish();

 private:
  int generation_ = 0;  // which SetUp an answer belongs to
  bool finished_ = false;
};

}  // namespace pq
