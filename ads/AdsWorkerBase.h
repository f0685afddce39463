// AdsWorkerBase: what every advertising worker shares, whatever its format: its ad unit and
// weight, readiness, loading ("pacing"), the count of failed loads with the 10-failure freeze
// of 5 minutes, and the game-time waits of the freeze and of the callback delay.
//
// A network's worker overrides Pacing(): it calls this base first and asks its network for an
// advert only when that returns true; it reports the network's answers through LoadSuccess()
// and LoadFailure(pacing), where `pacing` says whether the worker should load again.
//
// Lifetime: workers are held by shared_ptr (their manager's list). The waits run as routines
// of the manager's host component (KoraAdsManager in the game), so they end with it; a wait
// that ends after its worker is gone does nothing. Without a live host no wait can run: it is
// dropped with an error in the log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ads/AdsTypes.h"
#include "engine/Component.h"
#include "engine/Handle.h"

namespace pq {

class AdsWorkerBase;

// Asked by a worker before it loads: while blocked, it starts no load.
class IAdsWorkProtocol {
 public:
  virtual ~IAdsWorkProtocol() = default;
  virtual bool IsBlock(const AdsWorkerBase& worker) const = 0;
};

class AdsWorkerBase : public std::enable_shared_from_this<AdsWorkerBase> {
 public:
  static constexpr int32_t maxPacingFailCount = 10;
  static constexpr int32_t freezeMinutes = 5;
  static constexpr int32_t CallBackDelay = 500;  // ms from a close or show failure to the callback

  AdsWorkerBase(std::string placementId, int32_t weight) : weight(weight), placementId(std::move(placementId)) {}
  virtual ~AdsWorkerBase() = default;

  int32_t weight = 0;
  const IAdsWorkProtocol* statusDelegate = nullptr;
  std::string placementId;
  // Failed loads since creation or since the last freeze ended; a successful load leaves it.
  int32_t pacingFailCount = 0;
  bool isFreeze = false;
  engine::Handle<engine::Component> host;  // owner of this worker's waits

  virtual AdsPlatform platform() const { return AdsPlatform::None; }
  // A loaded advert waits to be shown. A network that knows this itself overrides both (its
  // SetReady then does nothing).
  virtual bool isReady() const { return ready_; }
  virtual void SetReady(bool ready) { ready_ = ready; }
  // Frozen or blocked: false, no load. Otherwise not ready any more and true: load now.
  virtual bool Pacing();

  bool IsBlock() const { return statusDelegate && statusDelegate->IsBlock(*this); }

  void LoadSuccess() { SetReady(true); }
  // Without pacing the worker stays not ready and does not retry. With it the failure counts:
  // below the limit it loads again at once, at the limit it freezes.
  void LoadFailure(bool pacing);
  // Frozen for freezeMinutes of game time, then the count starts again with a load.
  void Freeze();

 protected:
  // Runs `step` after `milliseconds` of game time, unless this worker is gone by then.
  void After(double milliseconds, std::function<void()> step);

 private:
  bool ready_ = false;
};

}  // namespace pq
