// The economy across days on the real server with its clock moved: lives recover with time, the
// wheel's daily spins, the chest's cooling time and the daily tasks follow the server's clock,
// and a clock that steps back an hour pays nothing twice, shows nothing negative and starts no
// second day. The clients seal with the same moved clock, as devices whose clocks agree.
#include <gtest/gtest.h>

#include "server/WalletLedger.h"
#include "server/economy/EconomyClock.h"
#include "server/store/SqliteConnection.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::int64_t kHourMs = 3600LL * 1000;

class ServerClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running());
    // 23:30 UTC (the rules reset the day at midnight) on a day two days ahead, so that a step
    // forward of an hour starts the next economy day and a step back ends it again.
    const std::int64_t day = pqserver::EconomyDay(server.Time().NowMs(), 0) + 2;
    server.Time().MoveTo(day * kDayMs + 23 * kHourMs + 30 * 60 * 1000);
    json auth = client.AuthDevice("\"device-clock\"");
    ASSERT_EQ(auth.value("code", -1), 1) << auth.dump();
    uid = auth["data"]["userInfo"]["uid"];
    token = auth["data"]["token"];
  }

  void TearDown() override {
    // Whatever the clock did, every balance is what the ledger says, and none is negative.
    pqserver::AuditResult audit = pqserver::WalletLedger::Audit(server.Runner().GetStore(), Rules());
    EXPECT_EQ(audit.players, 1);
    EXPECT_TRUE(audit.findings.empty());
    pqserver::SqliteConnection c(server.Dir().Path() / "data" / "pebblequest.sqlite3");
    c.Begin();
    auto rows = c.Exec("SELECT state FROM players", {}).rows;
    c.Commit();
    for (const auto& row : rows) {
      json state = json::parse(row[0].value_or("{}"));
      EXPECT_GE(state.value("goldNum", -1), 0);
      EXPECT_GE(state.value("diamondNum", -1), 0);
      EXPECT_GE(state.value("lives", -1), 0);
    }
  }

  const pqserver::Rules& Rules() { return server.Runner().GetEconomy().rules(); }

  json Post(const std::string& path, const json& body) { return client.Post(path, body.dump(), uid, token).Json(); }
  json Get(const std::string& path) { return client.Get(path, token).Json(); }

  // Rows the player has in the wallet ledger: one per request that changed a balance.
  long long LedgerRows() {
    pqserver::SqliteConnection c(server.Dir().Path() / "data" / "pebblequest.sqlite3");
    c.Begin();
    auto rows = c.Exec("SELECT COUNT(*) FROM wallet_ledger WHERE uid = $1", {uid}).rows;
    c.Commit();
    return std::stoll(rows.at(0).at(0).value_or("-1"));
  }

  // The wheel spin the game sends: the count it was told last.
  json Spin() {
    json reply = Post("/levelGame/bigTurntable/reward", {{"frequency", seenSpins}});
    seenSpins = reply["data"].value("todayNum", seenSpins);
    return reply;
  }

  pqtest::TestServer server;
  pqtest::GameClient client = server.Client();
  std::string uid;
  std::string token;
  int seenSpins = 0;
};

TEST_F(ServerClockTest, LivesRecoverWithTheClockAndAStepBackPaysNothing) {
  for (int start = 0; start < 4; ++start) {
    json started = Post("/levelGame/playLog/entranceByPhysical", {{"playLevel", 1}});
    ASSERT_EQ(started.value("code", -1), 1) << started.dump();
  }
  const std::int64_t interval = Rules().lives.recoverySeconds * 1000LL;
  struct Step {
    const char* name;
    milliseconds move;
    int lives;
    std::int64_t countdownAbove;  // the countdown lies in (above, atMost]
    std::int64_t countdownAtMost;
  };
  const Step steps[] = {
      {"as they were", milliseconds(0), 10, 0, interval},
      {"an hour on: ten lives", hours(1), 20, 0, interval},
      // The next life comes when the clock has caught up, an hour and one interval away.
      {"an hour back: nothing lost or gained", -hours(1), 20, kHourMs, kHourMs + interval},
      {"forward to where it was: the hour is not paid again", hours(1), 20, 0, interval},
      {"a day on: full", hours(24), Rules().lives.max, -1, 0},
      {"an hour back at full", -hours(1), Rules().lives.max, -1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    server.Time().Move(step.move);
    json reply = Get("/levelGame/physical/recovery");
    ASSERT_EQ(reply.value("code", -1), 1) << reply.dump();
    const json& info = reply["data"]["physicalStrengthInfo"];
    EXPECT_EQ(info.value("currentNum", -1), step.lives);
    const std::int64_t countdown = info.value("nextRecoveryCountDown", std::int64_t(-1));
    EXPECT_GT(countdown, step.countdownAbove);
    EXPECT_LE(countdown, step.countdownAtMost);
  }
}

TEST_F(ServerClockTest, WheelSpinsFollowTheDayAndAStepBackStartsNoSecondDay) {
  const int limit = Rules().wheel.dailyLimit;
  ASSERT_GE(limit, 5);
  struct Step {
    const char* name;
    milliseconds move;
    int countBefore;    // "num" of the wheel list before the spins
    int spins;          // spins that must be paid
    bool refusedAfter;  // one more spin is then refused for the day's limit
  };
  const Step steps[] = {
      {"three spins late in the day", milliseconds(0), 0, 3, false},
      {"the next day starts at midnight", hours(1), 0, 1, false},
      // The clock is back in the day before, but the counts are the new day's: the next spin
      // is a new one (not a retry of the day before's second spin) and is paid.
      {"an hour back keeps the new day's count", -hours(1), 1, 1, false},
      {"forward again: no second reset, up to the limit", hours(1), 2, limit - 2, true},
      {"an hour back: still at the limit", -hours(1), limit, 0, true},
      {"a day and an hour on: spins again", hours(25), 0, 1, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    server.Time().Move(step.move);
    json list = Get("/levelGame/bigTurntable/items");
    ASSERT_EQ(list.value("code", -1), 1) << list.dump();
    EXPECT_EQ(list["data"].value("num", -1), step.countBefore);
    seenSpins = list["data"].value("num", 0);
    for (int i = 0; i < step.spins; ++i) {
      const long long rows = LedgerRows();
      json spin = Spin();
      ASSERT_EQ(spin.value("code", -1), 1) << spin.dump();
      EXPECT_EQ(spin["data"].value("todayNum", -1), step.countBefore + i + 1);
      EXPECT_EQ(LedgerRows(), rows + 1) << "the spin was not paid";
    }
    if (step.refusedAfter) {
      const long long rows = LedgerRows();
      json refused = Spin();
      EXPECT_EQ(refused.value("code", -1), 0);
      EXPECT_EQ(refused.value("message", ""), Rules().messages.wheelLimit);
      EXPECT_EQ(LedgerRows(), rows);
    }
  }
  // A spin sent again after the clock stepped back is answered as before and paid once.
  server.Time().Move(-hours(1));
  json retried = Post("/levelGame/bigTurntable/reward", {{"frequency", 0}});
  EXPECT_EQ(retried.value("code", -1), 1) << retried.dump();
  EXPECT_EQ(retried["data"].value("todayNum", -1), 1);
  const long long rows = LedgerRows();
  EXPECT_EQ(Post("/levelGame/bigTurntable/reward", {{"frequency", 0}}), retried);
  EXPECT_EQ(LedgerRows(), rows);
}

TEST_F(ServerClockTest, TheChestCoolsByTheClockAndNeverShowsANegativeOrLongerWait) {
  const std::int64_t cooling = Rules().chest.coolingSeconds * 1000LL;
  ASSERT_GT(cooling, 10'000);
  json opened = Post("/levelGame/box/getReward", {{"num", uid + "#0"}});
  ASSERT_EQ(opened.value("code", -1), 1) << opened.dump();
  struct Step {
    const char* name;
    milliseconds move;
    std::int64_t remainAbove;  // "remainTime" lies in (above, atMost]
    std::int64_t remainAtMost;
    bool opens;  // the next opening is paid (else refused as cooling)
  };
  const Step steps[] = {
      {"an hour back: one whole cooling time, not more", -hours(1), cooling - 1, cooling, false},
      {"back where it was", hours(1), cooling - 10'000, cooling, false},
      {"cooled", milliseconds(cooling), -1, 0, true},
      {"an hour back after an opening", -hours(1), cooling - 1, cooling, false},
      {"an hour and a cooling time on", hours(1) + milliseconds(cooling), -1, 0, true},
  };
  int openings = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    server.Time().Move(step.move);
    json cool = Get("/levelGame/box/boxCoolingTime");
    ASSERT_EQ(cool.value("code", -1), 1) << cool.dump();
    const std::string remain = cool["data"].value("remainTime", "");
    ASSERT_FALSE(remain.empty());
    ASSERT_EQ(remain.find_first_not_of("0123456789"), std::string::npos) << remain;
    EXPECT_GT(std::stoll(remain), step.remainAbove);
    EXPECT_LE(std::stoll(remain), step.remainAtMost);
    EXPECT_EQ(cool["data"].value("openNum", -1), openings);

    const long long rows = LedgerRows();
    json open = Post("/levelGame/box/getReward", {{"num", uid + "#" + std::to_string(openings)}});
    if (step.opens) {
      EXPECT_EQ(open.value("code", -1), 1) << open.dump();
      EXPECT_EQ(LedgerRows(), rows + 1);
      ++openings;
    } else {
      EXPECT_EQ(open.value("message", ""), Rules().messages.chestCooling);
      EXPECT_EQ(LedgerRows(), rows);
    }
  }
}

TEST_F(ServerClockTest, DailyTasksResetOnceAtTheDaysChange) {
  // Daily task 2: spin the wheel three times.
  const int task = 2;
  auto listed = [&]() -> json {
    json list = Get("/levelGame/task/taskList");
    EXPECT_EQ(list.value("code", -1), 1) << list.dump();
    for (const json& t : list["data"]["dayTasks"]) {
      if (t.value("taskId", 0) == task) return t;
    }
    return nullptr;
  };
  auto claim = [&] { return Post("/levelGame/task/taskReward", {{"aTaskId", task}, {"currentNum", 0}}); };
  struct Step {
    const char* name;
    milliseconds move;
    bool listed;  // the task is offered, and after three spins its claim is paid; else the
                  // claim is the day's claim again, answered as it was and not paid
  };
  const Step steps[] = {
      {"late in the day", milliseconds(0), true},
      {"the next day offers it again", hours(1), true},
      // Back in the day before, the claim is still the new day's (not the day before's).
      {"an hour back: claimed for the counters' day", -hours(1), false},
      {"forward again: no second reset", hours(1), false},
      {"a day on", hours(24), true},
  };
  json lastPaid;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    server.Time().Move(step.move);
    json offered = listed();
    EXPECT_EQ(!offered.is_null(), step.listed) << offered.dump();
    if (step.listed) {
      EXPECT_EQ(offered.value("currentNum", -1), 0) << "the day's spins start at nothing";
    }
    const long long rows = LedgerRows();
    json reply = claim();
    if (step.listed) {
      EXPECT_EQ(reply.value("message", ""), Rules().messages.taskNotDone);
      seenSpins = Get("/levelGame/bigTurntable/items")["data"].value("num", 0);
      for (int i = 0; i < 3; ++i) ASSERT_EQ(Spin().value("code", -1), 1);
      const long long spun = LedgerRows();
      lastPaid = claim();
      EXPECT_EQ(lastPaid.value("code", -1), 1) << lastPaid.dump();
      EXPECT_EQ(LedgerRows(), spun + 1);
    } else {
      EXPECT_EQ(reply, lastPaid);
      EXPECT_EQ(LedgerRows(), rows);
    }
  }
}

TEST_F(ServerClockTest, EnvelopesAreJudgedByTheServersClock) {
  // A device whose clock stayed behind by a day: its envelope is outside the window, refused
  // like one that does not verify, and nothing runs.
  pqtest::GameClient behind(server.Port(), server.Settings());
  const long long rows = LedgerRows();
  json refused = behind.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", uid, token).Json();
  EXPECT_EQ(refused.value("code", -1), 0);
  EXPECT_EQ(refused.value("message", ""), "The request could not be verified. Please update the game and try again.");
  EXPECT_EQ(LedgerRows(), rows);
  // One sealed by the server's own time goes through.
  json accepted = Post("/levelGame/playLog/entranceByPhysical", {{"playLevel", 1}});
  EXPECT_EQ(accepted.value("code", -1), 1) << accepted.dump();
  EXPECT_EQ(LedgerRows(), rows + 1);
}

}  // namespace
