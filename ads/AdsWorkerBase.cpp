/*
 * Drives a worker's cycle of loading, retrying and freezing, with timed steps run as routines of
 * the host.
 */
#include "ads/AdsWorkerBase.h"

#include "engine/Log.h"

namespace pq {

namespace {

// Taken by value so that the suspended routine owns the step until it runs.
engine::Routine Wait(double seconds, std::function<void()> step) {
  co_await engine::WaitForSeconds{seconds};
  step();
}

}  // namespace

bool AdsWorkerBase::Pacing() {
  if (isFreeze || IsBlock()) return false;
  SetReady(false);
  return true;
}

void AdsWorkerBase::LoadFailure(bool pacing) {
  if (!pacing) return;
  ++pacingFailCount;
  // Failures 1 to 9 load again; the 10th freezes.
  if (pacingFailCount < maxPacingFailCount) {
    Pacing();  // no delay: the next attempt starts now
  } else {
    Freeze();
  }
}

void AdsWorkerBase::Freeze() {
  isFreeze = true;
  After(freezeMinutes * 60 * 1000.0, [this] {
    // Must be cleared before Pacing, which refuses to load while frozen. The wait is 5 * 60 * 1000
    // = 300000 ms.
    isFreeze = false;
    pacingFailCount = 0;
    Pacing();
  });
}

void AdsWorkerBase::After(double milliseconds, std::function<void()> step) {
  engine::Component* owner = host.get();
  if (!owner) {
    engine::Log::Error("advert worker without a host: a timed step was dropped");
    return;
  }
  // The routine may outlive the worker (a worker list replaced); it then does nothing.
  std::weak_ptr<AdsWorkerBase> self = weak_from_this();
  auto guarded = [self, step = std::move(step)] {
    if (self.lock()) step();
  };
  if (owner->StartRoutine(Wait(milliseconds / 1000.0, std::move(guarded))) == 0)
    engine::Log::Error("advert worker's host is inactive: a timed step was dropped");
}

}  // namespace pq
