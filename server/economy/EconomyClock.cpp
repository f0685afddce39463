#include "server/economy/EconomyClock.h"

#include <algorithm>

namespace pqserver {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::int64_t kHourMs = 3600LL * 1000;

// Division rounding towards minus infinity, so times before 1970 still fall in whole days.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

LifeView RecoverLives(int lives, std::int64_t livesAtMs, std::int64_t nowMs, int maxLives, std::int64_t intervalMs) {
  LifeView view{lives, livesAtMs, 0};
  if (lives >= maxLives) {
    // Full (or above the cap): nothing runs, and the stored time is left as it is, so that
    // reading full lives changes nothing; the interval starts when lives drop below the cap.
    return view;
  }
  if (intervalMs <= 0) {
    // No recovery time configured: lives refill at once.
    view.lives = maxLives;
    view.livesAtMs = nowMs;
    return view;
  }
  if (nowMs < livesAtMs) {
    // The clock went back: nothing recovers until it is past the running interval's start
    // again. Restarting the interval at the earlier time would pay the stepped-back span twice
    // once the clock comes forward.
    view.nextRecoveryMs = livesAtMs - nowMs + intervalMs;
    return view;
  }
  const std::int64_t elapsed = nowMs - view.livesAtMs;
  const std::int64_t gained = elapsed / intervalMs;
  const std::int64_t missing = static_cast<std::int64_t>(maxLives) - lives;
  if (gained >= missing) {
    view.lives = maxLives;
    view.livesAtMs = nowMs;
    return view;
  }
  view.lives = lives + static_cast<int>(gained);
  view.livesAtMs += gained * intervalMs;
  view.nextRecoveryMs = intervalMs - (nowMs - view.livesAtMs);
  return view;
}

std::int64_t EconomyDay(std::int64_t nowMs, int resetHourUtc) {
  return FloorDiv(nowMs - resetHourUtc * kHourMs, kDayMs);
}

std::int64_t NextDayStartMs(std::int64_t nowMs, int resetHourUtc) {
  return (EconomyDay(nowMs, resetHourUtc) + 1) * kDayMs + resetHourUtc * kHourMs;
}

}  // namespace pqserver
