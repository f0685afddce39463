/*
 * Starts a set of advert networks together and calls back once when all have answered. SetUp
 * builds the start-up objects and hands each a success and a failure callback; both count the
 * answer and let CheckLoadFinish compare the count with the number of objects. Calling SetUp again
 * begins a new round, and answers to the earlier one no longer count.
 */
#include "ads/startup/AdsInitManager.h"

#include "ads/startup/ApplovinAds.h"
#include "ads/startup/GoogleAds.h"
#include "ads/startup/IronSourceAds.h"
#include "ads/startup/PangleAds.h"
#include "ads/startup/UnityAds.h"

namespace pq {

std::shared_ptr<AdsPlatformBase> AdsInitManager::Create(AdsPlatform platform, const std::string& platformId,
                                                        bool debugMode) {
  switch (platform) {
    case AdsPlatform::Google:
      return std::make_shared<GoogleAds>(platformId, debugMode);
    case AdsPlatform::Pangle:
      return std::make_shared<PangleAds>(platformId, debugMode);
    case AdsPlatform::Unity:
      return std::make_shared<UnityAds>(platformId, debugMode);
    case AdsPlatform::Applovin:
      return std::make_shared<ApplovinAds>(platformId, debugMode);
    case AdsPlatform::IronSource:
      return std::make_shared<IronSourceAds>(platformId, debugMode);
    case AdsPlatform::None:
    case AdsPlatform::FaceBook:
      break;
  }
  return nullptr;
}

void AdsInitManager::SetUp(const std::vector<AdsConfig>& configs, bool debugMode, FinishCallback finish) {
  loadedCount = 0;
  loadPlatforms.clear();
  successPlatforms.clear();
  loadFinisCallBack = std::move(finish);
  finished_ = false;
  const int generation = ++generation_;
  // Every start-up object exists before the first is started.
  for (const AdsConfig& config : configs)
    if (auto platform = Create(config.platform, config.platformId, debugMode)) loadPlatforms.push_back(platform);
  // With nothing to start no answer would ever come, so the finish is reported here with an empty
  // list.
  if (loadPlatforms.empty()) {
    finished_ = true;
    if (loadFinisCallBack) loadFinisCallBack(successPlatforms);
    return;
  }
  // A copy: an answer given at once must not see the list change under it.
  std::vector<std::shared_ptr<AdsPlatformBase>> starting = loadPlatforms;
  // The list is complete by now, so an immediate answer cannot finish early: the first of three
  // gives 1 < 3.
  for (const auto& platform : starting)
    platform->Init(
        [this, generation](AdsPlatform p) {
          if (generation == generation_) PlatformInitSuccess(p);
        },
        [this, generation](AdsPlatform p) {
          if (generation == generation_) PlatformInitFail(p);
        });
}

void AdsInitManager::PlatformInitSuccess(AdsPlatform platform) {
  ++loadedCount;
  successPlatforms.push_back(platform);
  CheckLoadFinish();
}

void AdsInitManager::PlatformInitFail(AdsPlatform) {
  // A failure counts but is not listed: three networks with one failure finish at 3 with two
  // successes.
  ++loadedCount;
  CheckLoadFinish();
}

void AdsInitManager::CheckLoadFinish() {
  // Once: a network answering twice must not set the workers up a second time.
  if (finished_ || loadedCount < static_cast<int32_t>(loadPlatforms.size())) return;
  finished_ = true;
  if (loadFinisCallBack) loadFinisCallBack(successPlatforms);
}

}  // namespace pq
