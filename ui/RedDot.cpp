/*
 * Pulses the object in an endless routine started on each enabling.
 */
#include "ui/RedDot.h"

#include "engine/GameObject.h"
#include "engine/Tween.h"

namespace pq {

void RedDot::OnEnable() { StartRoutine(Pulse()); }

engine::Routine RedDot::Pulse() {
  while (true) {
    engine::TweenScale(gameObject(), engine::Vec3{1.2f, 1.2f, 1}, 0.6f);
    // The wait equals the tween's length, so growing ends as shrinking starts.
    co_await engine::WaitForSeconds{0.6};
    engine::TweenScale(gameObject(), engine::Vec3{1, 1, 1}, 0.6f);
    co_await engine::WaitForSeconds{0.6};
  }
}

}  // namespace pq
