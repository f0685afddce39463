#include "ads/AdsManagerBase.h"

#include "engine/Engine.h"

namespace pq {

namespace {

int Draw(int count) { return engine::Engine::exists() ? engine::Engine::current().random().Range(0, count) : 0; }

}  // namespace

int AdsManagerBase::ChooseByWeight(const std::vector<const AdsWorkerBase*>& workers) {
  // A worker of weight w stands w times in the weighted list; a uniform index over that list
  // gives it w / total. Drawing in [0, total) and walking the weights is the same draw.
  int total = 0;
  std::vector<int> fallback;
  for (int i = 0; i < static_cast<int>(workers.size()); ++i) {
    if (!workers[i]->isReady()) continue;
    if (workers[i]->weight >= 1) {
      total += workers[i]->weight;
    } else {
      fallback.push_back(i);
    }
  }
  if (total > 0) {
    int pick = Draw(total);
    for (int i = 0; i < static_cast<int>(workers.size()); ++i) {
      if (!workers[i]->isReady() || workers[i]->weight < 1) continue;
      if (pick < workers[i]->weight) return i;
      pick -= workers[i]->weight;
    }
  }
  if (!fallback.empty()) return fallback[Draw(static_cast<int>(fallback.size()))];
  return -1;
}

int AdsManagerBase::ChooseByOrder(const std::vector<const AdsWorkerBase*>& workers) {
  for (int i = 0; i < static_cast<int>(workers.size()); ++i)
    if (workers[i]->isReady()) return i;
  return -1;
}

}  // namespace pq
