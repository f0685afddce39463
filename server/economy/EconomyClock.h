// Time arithmetic of the economy: lives recovered from timestamps and the index of the economy
// day. Pure functions of their arguments; nothing here reads a clock.
#pragma once

#include <cstdint>

namespace pqserver {

struct LifeView {
  int lives = 0;                    // lives now, recovery included
  std::int64_t livesAtMs = 0;       // start of the interval that is running now
  std::int64_t nextRecoveryMs = 0;  // milliseconds to the next life; 0 when at or above the cap
};

// Lives after recovery: one life per `intervalMs` since `livesAtMs`, never past `maxLives`.
// Lives above the cap (prizes, purchases) are kept and do not recover. A `nowMs` earlier than
// `livesAtMs` (a clock that went back) recovers nothing and keeps the interval where it was, so
// the next life is due when the clock is an interval past `livesAtMs` again.
LifeView RecoverLives(int lives, std::int64_t livesAtMs, std::int64_t nowMs, int maxLives, std::int64_t intervalMs);

// The economy day `nowMs` falls in; a day starts at `resetHourUtc` o'clock UTC.
std::int64_t EconomyDay(std::int64_t nowMs, int resetHourUtc);

// Start of the economy day after the one `nowMs` falls in, in Unix milliseconds.
std::int64_t NextDayStartMs(std::int64_t nowMs, int resetHourUtc);

}  // namespace pqserver
