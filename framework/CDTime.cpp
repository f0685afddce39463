/*
 * Runs two independent countdowns as coroutines, one step per second, each ending with a red dot
 * event. Only the lucky one also reports through a callback.
 */
#include "framework/CDTime.h"

#include "framework/EventCenter.h"

namespace pq {

void CDTime::CheckLuckyCD(int cd) {
  StopRoutine(luckyRoutine_);  // a restart replaces the running countdown
  luckyCD = cd;
  luckyRoutine_ = StartRoutine(LuckyCountdown());
}

void CDTime::CheckChestCD(int cdMilliseconds) {
  StopRoutine(chestRoutine_);
  // Whole seconds, rounded down: 2999 gives 2, and 999 gives 0, which skips the waiting loop.
  chestCD = cdMilliseconds / 1000;
  chestRoutine_ = StartRoutine(ChestCountdown());
}

engine::Routine CDTime::LuckyCountdown() {
  while (luckyCD > 0) {
    if (onLuckyChanged) onLuckyChanged(false);
    co_await engine::WaitForSeconds{1};
    --luckyCD;
  }
  luckyCD = 0;
  EventCenter::GetInstance().EventTrigger("CheckLuckyRedDot");
  if (onLuckyChanged) onLuckyChanged(true);
}

engine::Routine CDTime::ChestCountdown() {
  while (chestCD > 0) {
    co_await engine::WaitForSeconds{1};
    --chestCD;
  }
  chestCD = 0;
  EventCenter::GetInstance().EventTrigger("CheckChestRedDot");
}

}  // namespace pq
