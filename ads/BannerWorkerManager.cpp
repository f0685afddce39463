/*
 * Builds the banner workers from the configuration and fetches a ready one by weight or by order.
 */
#include "ads/BannerWorkerManager.h"

namespace pq {

void BannerWorkerManager::SetUp(const std::vector<AdsConfig>& configs) {
  if (configs.empty()) return;
  workers.clear();
  for (const AdsConfig& config : configs) {
    auto make = workerMap.find(config.platform);
    if (make == workerMap.end() || !make->second) continue;
    std::shared_ptr<BannerWorkerBase> worker = make->second(config.bannerId, config.weight);
    if (!worker) continue;
    // The delegate and host must be set before Pacing below, which asks the delegate about the
    // block; a freeze needs the host for its wait.
    worker->statusDelegate = this;
    worker->host = host;
    workers.push_back(worker);
    worker->Pacing();  // every worker starts loading as soon as it exists
  }
}

// Keeps the order of `workers`, so an index chosen from this list is valid in At.
std::vector<const AdsWorkerBase*> BannerWorkerManager::List() const {
  std::vector<const AdsWorkerBase*> list;
  for (const auto& w : workers) list.push_back(w.get());
  return list;
}

std::shared_ptr<BannerWorkerBase> BannerWorkerManager::FetchWorkerByWeight() const {
  return At(ChooseByWeight(List()));
}

std::shared_ptr<BannerWorkerBase> BannerWorkerManager::FetchWorkerByOrder() const { return At(ChooseByOrder(List())); }

}  // namespace pq
