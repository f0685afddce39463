// Lives recovered from timestamps, and the economy day around its reset hour.
#include <gtest/gtest.h>

#include "server/economy/EconomyClock.h"

namespace {

using pqserver::EconomyDay;
using pqserver::NextDayStartMs;
using pqserver::RecoverLives;

constexpr std::int64_t kInterval = 360'000;      // six minutes
constexpr std::int64_t kT0 = 1'710'072'000'000;  // 2024-03-10 12:00 UTC
constexpr int kMax = 30;

struct LivesCase {
  const char* name;
  int lives;
  std::int64_t elapsedMs;  // now - livesAtMs
  int expectLives;
  std::int64_t expectNextMs;
};

TEST(EconomyClockTest, LivesRecoverOnePerIntervalUpToTheCap) {
  const LivesCase cases[] = {
      {"full stays full", 30, 5 * kInterval, 30, 0},
      {"above the cap is kept", 35, 10 * kInterval, 35, 0},
      {"no time passed", 20, 0, 20, kInterval},
      {"one millisecond short", 20, kInterval - 1, 20, 1},
      {"exactly one interval", 20, kInterval, 21, kInterval},
      {"two and a half intervals", 20, 2 * kInterval + kInterval / 2, 22, kInterval / 2},
      {"reaches the cap exactly", 25, 5 * kInterval, 30, 0},
      {"long absence stops at the cap", 0, 1000 * kInterval, 30, 0},
      {"one short of the cap", 29, kInterval - 1000, 29, 1000},
  };
  for (const auto& c : cases) {
    const auto v = RecoverLives(c.lives, kT0, kT0 + c.elapsedMs, kMax, kInterval);
    EXPECT_EQ(v.lives, c.expectLives) << c.name;
    EXPECT_EQ(v.nextRecoveryMs, c.expectNextMs) << c.name;
  }
}

TEST(EconomyClockTest, PartialIntervalCarriesOverToTheNextComputation) {
  // Computing at 1.5 intervals and again at 2 intervals must give the same as computing once.
  auto first = RecoverLives(10, kT0, kT0 + kInterval + kInterval / 2, kMax, kInterval);
  EXPECT_EQ(first.lives, 11);
  EXPECT_EQ(first.livesAtMs, kT0 + kInterval);
  auto second = RecoverLives(first.lives, first.livesAtMs, kT0 + 2 * kInterval, kMax, kInterval);
  EXPECT_EQ(second.lives, 12);
  EXPECT_EQ(second.nextRecoveryMs, kInterval);
}

TEST(EconomyClockTest, ClockGoingBackGivesNothingAndKeepsTheInterval) {
  const auto back = RecoverLives(10, kT0, kT0 - 3 * kInterval, kMax, kInterval);
  EXPECT_EQ(back.lives, 10);
  EXPECT_EQ(back.livesAtMs, kT0);
  EXPECT_EQ(back.nextRecoveryMs, 4 * kInterval);
  // When the clock is forward again, only the time since the interval's start counts: the
  // stepped-back span is not paid a second time.
  const auto again = RecoverLives(back.lives, back.livesAtMs, kT0 + kInterval / 2, kMax, kInterval);
  EXPECT_EQ(again.lives, 10);
  EXPECT_EQ(again.nextRecoveryMs, kInterval / 2);
}

TEST(EconomyClockTest, DayChangesAtTheResetHour) {
  const std::int64_t midnight = 1'710'028'800'000;  // 2024-03-10 00:00 UTC
  const std::int64_t hour = 3'600'000;
  // Reset at 04:00 UTC: 03:59:59.999 still belongs to the day before.
  EXPECT_EQ(EconomyDay(midnight + 4 * hour - 1, 4) + 1, EconomyDay(midnight + 4 * hour, 4));
  EXPECT_EQ(EconomyDay(midnight + 4 * hour, 4), EconomyDay(midnight + 27 * hour, 4));
  EXPECT_EQ(NextDayStartMs(midnight + 3 * hour, 4), midnight + 4 * hour);
  EXPECT_EQ(NextDayStartMs(midnight + 4 * hour, 4), midnight + 28 * hour);
  // Reset at midnight.
  EXPECT_EQ(EconomyDay(midnight - 1, 0) + 1, EconomyDay(midnight, 0));
}

}  // namespace
