// How fast guests and sessions may be made: the token buckets themselves, the limits per peer
// address and per device as a client meets them (a second loopback address stands for another
// peer), and the bound on the sessions one player keeps, whose oldest stop working.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/Config.h"
#include "server/RateLimiter.h"
#include "tests/unit/PostgresCluster.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pqserver::RateLimiter;

TEST(RateLimiterTest, ABurstThenTheRefillRateEachKeyOnItsOwn) {
  RateLimiter limiter(3, 3600);  // three at once, then one a second
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("a", 0).allowed) << i;
  RateLimiter::Verdict refused = limiter.Take("a", 0);
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.retryAfterMs, 1000);
  EXPECT_TRUE(limiter.Take("b", 0).allowed);  // another key has its own bucket

  EXPECT_FALSE(limiter.Take("a", 400).allowed);
  EXPECT_EQ(limiter.Take("a", 600).retryAfterMs, 400);
  EXPECT_TRUE(limiter.Take("a", 1000).allowed);
  EXPECT_FALSE(limiter.Take("a", 1000).allowed);
  // A long pause gives back the burst, never more.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("a", 3600 * 1000).allowed) << i;
  EXPECT_FALSE(limiter.Take("a", 3600 * 1000).allowed);
  // A clock stepping back neither refills nor breaks the bucket.
  EXPECT_FALSE(limiter.Take("a", 0).allowed);

  RateLimiter off(0, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(off.Take("a", 0).allowed);
  RateLimiter never(1, 0);  // one, and no refill
  EXPECT_TRUE(never.Take("a", 0).allowed);
  EXPECT_FALSE(never.Take("a", 1ll << 40).allowed);
}

TEST(RateLimiterTest, AFloodOfKeysKeepsTheMemoryBounded) {
  RateLimiter limiter(2, 60, 100);
  for (int i = 0; i < 10000; ++i) {
    ASSERT_TRUE(limiter.Take("peer-" + std::to_string(i), i).allowed);
    ASSERT_LE(limiter.KeysKept(), 100u);
  }
  // A key that spends and then refills is forgotten when room is needed; one still spending is kept.
  RateLimiter small(2, 3600, 4);  // one a second
  small.Take("calm", 0);
  for (int i = 0; i < 2; ++i) small.Take("other-" + std::to_string(i), 0);
  small.Take("busy", 1000);
  small.Take("busy", 1000);
  EXPECT_TRUE(small.Take("late", 1500).allowed);  // the three that spent at 0 are full again by then
  EXPECT_EQ(small.KeysKept(), 2u);
  EXPECT_FALSE(small.Take("busy", 1500).allowed);  // still remembered as spent
}

TEST(ServerAccountsTest, TheLimitsAreReadFromTheSettingsFile) {
  auto load = pqserver::Config::Parse(
      R"({"limits": {"guestsPerAddress": {"burst": 5, "perHour": 10}, "sessionsPerPlayer": 4}})", "/");
  ASSERT_TRUE(load.config) << load.error;
  const pqserver::SessionLimits& limits = load.config->limits;
  EXPECT_EQ(limits.guestsPerAddress.burst, 5);
  EXPECT_EQ(limits.guestsPerAddress.perHour, 10);
  EXPECT_EQ(limits.sessionsPerPlayer, 4);
  EXPECT_EQ(limits.sessionsPerDevice.burst, pqserver::SessionLimits{}.sessionsPerDevice.burst);

  struct Case {
    const char *text, *mentions;
  };
  for (const Case& c : {Case{R"({"limits": {"guestsPerDevice": {"brust": 1}}})", "limits.guestsPerDevice.brust"},
                        Case{R"({"limits": {"sessionsPerAddress": {"perHour": -1}}})", "perHour"},
                        Case{R"({"limits": {"sessionsPerPlayer": "20"}})", "limits.sessionsPerPlayer"}}) {
    auto bad = pqserver::Config::Parse(c.text, "/");
    EXPECT_FALSE(bad.config) << c.text;
    EXPECT_NE(bad.error.find(c.mentions), std::string::npos) << c.text << ": " << bad.error;
  }
}

std::string Metrics(const pqtest::GameClient& client) {
  return pqtest::MetricsCall(client.Port()).body;
}

// Device authentication as the game sends it, with the HTTP status.
struct Auth {
  int status = 0;
  json reply;
  std::string uid, token;
};

Auth Authenticate(const pqtest::GameClient& client, const std::string& device) {
  pqtest::HttpResult r = client.Post("/auth/device", "{\"device\":\"" + device + "\"}", "0", "", true);
  Auth a{r.status, r.Json(), {}, {}};
  if (!a.reply.is_object()) a.reply = {{"unreadable", r.body + r.error}};
  if (a.reply["data"].is_object() && a.reply["data"]["userInfo"].is_object()) {
    a.uid = a.reply["data"]["userInfo"].value("uid", "");
    a.token = a.reply["data"].value("token", "");
  }
  return a;
}

void ExpectAdmitted(const Auth& a, const std::string& what) {
  EXPECT_EQ(a.status, 200) << what << ": " << a.reply.dump();
  EXPECT_EQ(a.reply.value("code", -1), 1) << what << ": " << a.reply.dump();
}

void ExpectLimited(const Auth& a, const std::string& what) {
  EXPECT_EQ(a.status, 429) << what << ": " << a.reply.dump();
  EXPECT_EQ(a.reply.value("code", -1), 0) << what << ": " << a.reply.dump();
  EXPECT_FALSE(a.reply.value("message", "").empty()) << what;
  EXPECT_TRUE(a.reply["data"].is_object()) << what;
}

TEST(ServerAccountsTest, AFastClientIsRefusedPastEachLimitWhileOthersAreNot) {
  using Setting = pqserver::RateLimitSetting pqserver::SessionLimits::*;
  struct Case {
    const char* name;
    Setting setting;
    const char* metric;
    bool newDevices;          // the fast client makes a new guest each time (else one device again)
    bool otherAddressPasses;  // the same kind of request from another address is served
    const char* stillServed;  // a device the fast client may still authenticate, if any
  };
  const Case cases[] = {
      // Limiting new guests leaves the players already known alone.
      {"guests per address", &pqserver::SessionLimits::guestsPerAddress, "guests_per_address", true, true, "known"},
      {"sessions per address", &pqserver::SessionLimits::sessionsPerAddress, "sessions_per_address", false, true,
       nullptr},
      // A device is limited wherever it connects from, and alone.
      {"sessions per device", &pqserver::SessionLimits::sessionsPerDevice, "sessions_per_device", false, false,
       "another-device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pqtest::TestServer server("sqlite", [&](pqserver::ServerConfig& config) {
      config.limits.*c.setting = {3, 1};  // three at once, then one an hour
    });
    ASSERT_TRUE(server.Running());
    pqtest::GameClient fast = server.Client();
    pqtest::GameClient other = fast.From("127.0.0.2");

    // The first of the burst: a new guest and a session for the device "known".
    ExpectAdmitted(Authenticate(fast, "known"), "the first");
    auto device = [&](int i) { return c.newDevices ? "new-" + std::to_string(i) : std::string("known"); };
    for (int i = 1; i < 3; ++i) ExpectAdmitted(Authenticate(fast, device(i)), "within the burst");
    ExpectLimited(Authenticate(fast, device(3)), "past the burst");
    ExpectLimited(Authenticate(fast, device(4)), "again past the burst");

    Auth elsewhere = Authenticate(other, device(5));
    if (c.otherAddressPasses) {
      ExpectAdmitted(elsewhere, "another peer");
    } else {
      ExpectLimited(elsewhere, "the same device from another peer");
    }
    if (c.stillServed) ExpectAdmitted(Authenticate(fast, c.stillServed), c.stillServed);
    EXPECT_NE(Metrics(fast).find(std::string("pq_rate_limited_total{limit=\"") + c.metric + "\"} " +
                                 (c.otherAddressPasses ? "2" : "3") + "\n"),
              std::string::npos)
        << Metrics(fast);
  }
}

TEST(ServerAccountsTest, ADeviceThatKeepsCancellingRunsOutOfNewGuests) {
  pqtest::TestServer server("sqlite", [](pqserver::ServerConfig& c) { c.limits.guestsPerDevice = {2, 1}; });
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();
  for (int round = 0; round < 2; ++round) {
    Auth guest = Authenticate(client, "wiped");
    ExpectAdmitted(guest, "guest " + std::to_string(round));
    json cancelled = client.Post("/levelGame/user/cancellation", "wiped", guest.uid, guest.token, true).Json();
    ASSERT_EQ(cancelled.value("code", -1), 1) << cancelled.dump();
  }
  ExpectLimited(Authenticate(client, "wiped"), "a third guest");
  ExpectAdmitted(Authenticate(client, "another"), "a guest of another device");
  EXPECT_NE(Metrics(client).find("pq_rate_limited_total{limit=\"guests_per_device\"} 1\n"), std::string::npos);
}

// The bound on a player's live sessions, on each storage backend.
class ServerSessionBoundTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ServerSessionBoundTest, APlayersOldestSessionsStopWorkingPastTheBound) {
  std::unique_ptr<pqtest::PostgresCluster> cluster;
  std::string db = "sqlite";
  if (GetParam() == "postgresql") {
    cluster = std::make_unique<pqtest::PostgresCluster>();
    if (cluster->BinariesMissing()) GTEST_SKIP() << cluster->Problem();
    ASSERT_TRUE(cluster->Available()) << cluster->Problem();
    db = cluster->NewDatabase("sessions");
    ASSERT_FALSE(db.empty()) << cluster->Problem();
  }
  pqtest::TestServer server(db, [](pqserver::ServerConfig& c) { c.limits.sessionsPerPlayer = 3; });
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();

  std::vector<std::string> tokens;
  for (int i = 0; i < 6; ++i) {
    Auth a = Authenticate(client, "restarted");
    ExpectAdmitted(a, "start " + std::to_string(i));
    tokens.push_back(a.token);
  }
  Auth neighbour = Authenticate(client, "neighbour");  // another player's sessions are not touched
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    json reply = client.Get("/levelGame/user/activationInfo", tokens[i]).Json();
    EXPECT_EQ(reply.value("code", -1), i < 3 ? 0 : 1) << "session " << i << ": " << reply.dump();
  }
  EXPECT_EQ(client.Get("/levelGame/user/activationInfo", neighbour.token).Json().value("code", -1), 1);
  EXPECT_NE(Metrics(client).find("pq_sessions_revoked_total 3\n"), std::string::npos) << Metrics(client);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerSessionBoundTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
