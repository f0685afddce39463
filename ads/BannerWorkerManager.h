// BannerWorkerManager: the banners: one worker per configured network that started, made by
// that network's entry in workerMap, in configuration order.
// Lifetime: owned by KoraAdsManager for the life of the game; SetUp runs once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/AdsManagerBase.h"
#include "ads/BannerWorkerBase.h"

namespace pq {

class BannerWorkerManager : public AdsManagerBase {
 public:
  using Factory = std::function<std::shared_ptr<BannerWorkerBase>(const std::string& placementId, int32_t weight)>;

  // How each network makes its worker; a platform without an entry gets none.
  std::map<AdsPlatform, Factory> workerMap;
  std::vector<std::shared_ptr<BannerWorkerBase>> workers;

  // Makes a worker for each entry (with its bannerId and weight) and starts its first load.
  // An empty list leaves the workers as they are.
  void SetUp(const std::vector<AdsConfig>& configs);
  std::shared_ptr<BannerWorkerBase> FetchWorkerByWeight() const;
  std::shared_ptr<BannerWorkerBase> FetchWorkerByOrder() const;

 private:
  std::shared_ptr<BannerWorkerBase> At(int index) const { return index < 0 ? nullptr : workers[index]; }
  std::vector<const AdsWorkerBase*> List() const;
};

}  // namespace pq
