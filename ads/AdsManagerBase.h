// AdsManagerBase: what the three format managers share: the block switch their workers ask
// about, the host component that owns their workers' waits, and the two ways of choosing a
// ready worker (at random by weight, or the first in configuration order).
#pragma once

#include <vector>

#include "ads/AdsWorkerBase.h"
#include "engine/Component.h"
#include "engine/Handle.h"

namespace pq {

class AdsManagerBase : public IAdsWorkProtocol {
 public:
  // While true no worker of this format is shown by KoraAdsManager and none starts a load;
  // the fetch operations do not look at it.
  bool block = false;
  engine::Handle<engine::Component> host;  // handed to each worker made by SetUp

  bool IsBlock(const AdsWorkerBase&) const override { return block; }

  // Index in `workers` of a ready worker, or -1. By weight: each ready worker of weight >= 1
  // is picked with probability weight / (sum of the ready weights); ready workers of weight
  // 0 or less only when no weighted one is ready, uniformly among them. Frozen or blocked
  // workers count when ready. The draw uses the engine's seeded random source.
  static int ChooseByWeight(const std::vector<const AdsWorkerBase*>& workers);
  static int ChooseByOrder(const std::vector<const AdsWorkerBase*>& workers);
};

}  // namespace pq
