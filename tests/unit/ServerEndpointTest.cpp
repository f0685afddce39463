// The game server end to end on loopback: device authentication and sessions, the one refusal
// for every broken envelope, bad bodies, retried and simultaneous reports, suspension and
// account cancellation. Requests are sealed by the client's own envelope code.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "protocol/Endpoints.h"
#include "server/GameServer.h"
#include "tests/unit/PostgresCluster.h"
#include "tests/unit/ProtocolCheck.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pqtest::GameClient;
using pqtest::TestServer;

// What one successful authentication gave: the uid, the token, and the whole "data" object for
// tests that look further into it. The fields stay empty when the server refused.
struct Session {
  std::string uid;
  std::string token;
  json data;
};

// `device` is JSON text, so a string device is passed with its own quotes. A refusal only records
// a failure and returns an empty Session, so the calling test runs on; a test that cannot continue
// without a token has to assert that it is not empty.
Session Authenticate(const GameClient& client, const std::string& device) {
  json reply = client.AuthDevice(device);
  EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
  Session s;
  if (reply.value("code", -1) != 1) return s;
  s.data = reply["data"];
  s.uid = s.data["userInfo"]["uid"].get<std::string>();
  s.token = s.data["token"].get<std::string>();
  return s;
}

// Balances as the server holds them, read through a fresh authentication of the device.
json Balances(const GameClient& client, const std::string& device) {
  // This issues one more session for the device. The tests keep using the token they got before
  // calling this, so they rely on a new authentication leaving older sessions valid.
  json info = client.AuthDevice(device)["data"]["userInfo"];
  return {{"goldNum", info["goldNum"]}, {"diamondNum", info["diamondNum"]}, {"passLevel", info["passLevel"]}};
}

// Asks the server for the player's current lives. The tests compare a reading from before a series
// of refused requests with one from after, to show that a refusal costs nothing. A reply without
// `currentNum` reads as -1.
int Lives(const GameClient& client, const std::string& token) {
  json reply = client.Get("/levelGame/physical/recovery", token).Json();
  EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
  return reply["data"]["physicalStrengthInfo"].value("currentNum", -1);
}

// A refusal comes with HTTP status 200 and is told apart by its "code", where 1 means success. The
// default of 1 makes a reply with no code at all fail here too. The ASSERT lines leave only this
// helper, not the test that called it.
void ExpectRefusal(const pqtest::HttpResult& result, const std::string& what) {
  EXPECT_EQ(result.status, 200) << what;
  json reply = result.Json();
  ASSERT_TRUE(reply.is_object()) << what << ": " << result.body;
  EXPECT_NE(reply.value("code", 1), 1) << what;
  ASSERT_TRUE(reply["message"].is_string()) << what;
  EXPECT_FALSE(reply["message"].get<std::string>().empty()) << what;
  EXPECT_TRUE(reply["data"].is_object()) << what << ": a refusal still carries \"data\"";
}

TEST(ServerEndpointTest, DeviceAuthenticationCreatesAGuestOnceAndIssuesFreshSessions) {
  TestServer server;
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();

  Session first = Authenticate(client, "\"device-one\"");
  ASSERT_FALSE(first.token.empty());
  EXPECT_EQ(pqtest::DataProblems(first.data, pq::protocol::kAuthDevice.data), "");
  const json& user = first.data["userInfo"];
  EXPECT_EQ(user["token"], first.token);
  EXPECT_EQ(user["status"], 0);
  // At six bits a character, 22 characters carry 132 bits, while 21 would carry only 126.
  EXPECT_GE(first.token.size(), 22u) << "at least 128 bits";

  // The same device must map to the same player, but with a token of its own for each
  // authentication. The second token is the one used below, after yet another device has
  // authenticated.
  Session again = Authenticate(client, "\"device-one\"");
  EXPECT_EQ(again.uid, first.uid);
  EXPECT_NE(again.token, first.token);
  Session other = Authenticate(client, "\"device-two\"");
  EXPECT_NE(other.uid, first.uid);

  // The session works for the player it was issued to, through GET and enveloped POST alike.
  json wheel = client.Get("/levelGame/bigTurntable/items", again.token).Json();
  EXPECT_EQ(wheel.value("code", -1), 1) << wheel.dump();
  EXPECT_GE(wheel["data"]["items"].size(), 8u);
  json start =
      client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", again.uid, again.token).Json();
  EXPECT_EQ(start.value("code", -1), 1) << start.dump();

  // Tokens are stored hashed: the token itself appears nowhere in the database file.
  std::string file = pqtest::ReadBytes(server.Dir().Path() / "data" / "pebblequest.sqlite3") +
                     pqtest::ReadBytes(server.Dir().Path() / "data" / "pebblequest.sqlite3-wal");
  // The write-ahead log is searched along with the main file because, in WAL mode, recent commits
  // can sit there until a checkpoint copies them over.
  EXPECT_EQ(file.find(first.token), std::string::npos);
}

TEST(ServerEndpointTest, EveryEndpointButAuthenticationRequiresAKnownSession) {
  TestServer server;
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();
  Session s = Authenticate(client, "\"device-session\"");
  int lives = Lives(client, s.token);

  std::string unknown = std::string(43, 'A');
  // Four ways to have no session: no token, an unknown one of 43 characters, one that is too
  // short, and the real token with one character added. The last shows that a matching beginning
  // is not enough.
  for (const std::string& token : {std::string(), unknown, std::string("short"), s.token + "x"}) {
    ExpectRefusal(client.Get("/levelGame/shop/shopList", token), "shop list with token '" + token + "'");
    // The envelope is sealed for the player's real uid, so the token is the only thing wrong with
    // the request.
    ExpectRefusal(client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", s.uid, token),
                  "level start with token '" + token + "'");
    ExpectRefusal(client.Post("/levelGame/user/cancellation", "\"device-session\"", s.uid, token, true),
                  "cancellation with token '" + token + "'");
  }
  // An envelope sealed for another uid does not pass with this player's token.
  ExpectRefusal(client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", "999", s.token),
                "envelope of another uid");
  EXPECT_EQ(Lives(client, s.token), lives) << "no refused level start took lives";
  // A cancelled device would come back under a new uid, as the cancellation test below shows, so
  // an unchanged uid means that the player is still there.
  EXPECT_EQ(Authenticate(client, "\"device-session\"").uid, s.uid) << "no refused cancellation deleted the player";
}

TEST(ServerEndpointTest, BrokenEnvelopesAllGetOneIdenticalRefusalAndStoreNothing) {
  TestServer server;
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();
  const std::string body = R"({"device":"device-broken"})";
  // Sealed once and used as the starting point of the cases below. It must itself be valid, or the
  // refusals would prove nothing; sending it unchanged at the end confirms that.
  pq::ReqUserInfo good = client.Seal(body, "0", true);

  // A second client that differs only in its package identifier, so its envelopes are well formed
  // but belong to another package.
  pq::CryptoSettings otherPackage = server.Settings();
  otherPackage.packageIdentifier = "com.example.other";
  GameClient stranger(client.Port(), otherPackage);
  pq::ReqUserInfo foreign = stranger.Seal(body, "0", true);

  // Builds fresh headers and a fresh form from the good envelope for each call, lets `change`
  // spoil them, and posts the result. Because nothing carries over, each case shows its own fault
  // alone.
  auto with = [&](std::function<void(pqtest::Headers&, std::string&)> change) {
    pqtest::Headers headers = GameClient::EnvelopeHeaders(good, "");
    std::string form = "reqBody=" + pqtest::FormEncode(good.content);
    change(headers, form);
    return pqtest::HttpCall(client.Port(), "POST", "/auth/device", headers, form);
  };
  // Overwrites a header that is already there. A name that is not in the list changes nothing, so
  // a misspelt one would send the good envelope and the case would fail as not refused.
  auto set = [](pqtest::Headers& h, const std::string& name, const std::string& value) {
    for (auto& [n, v] : h) {
      if (n == name) v = value;
    }
  };
  auto drop = [](pqtest::Headers& h, const std::string& name) {
    std::erase_if(h, [&](const auto& p) { return p.first == name; });
  };
  std::string flipped = good.content;
  // The replacement is certain to differ from the original character: an 'A' becomes 'B' and
  // anything else becomes 'A'. The length stays the same, so only the content is wrong, not its
  // size.
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';

  struct Case {
    std::string name;
    std::function<void(pqtest::Headers&, std::string&)> change;
  };
  // Each entry changes the headers, the form or both. The lambdas hold references to the locals
  // above, which is fine because they run in the loop below, within the same scope. In the percent
  // escape case, 8 is the length of "reqBody=", so the bad escape lands at the start of the value.
  std::vector<Case> cases = {
      {"body changed", [&](auto&, auto& form) { form = "reqBody=" + pqtest::FormEncode(flipped); }},
      {"digest of another body", [&](auto& h, auto&) { set(h, "reqID", std::string(32, 'a')); }},
      {"digest missing", [&](auto& h, auto&) { drop(h, "reqID"); }},
      {"digest repeated", [&](auto& h, auto&) { h.emplace_back("reqID", good.reqID); }},
      {"key tag missing", [&](auto& h, auto&) { drop(h, "reqTag"); }},
      {"key tag not Base64", [&](auto& h, auto&) { set(h, "reqTag", "!!!not-base64!!!"); }},
      {"key tag of another request", [&](auto& h, auto&) { set(h, "reqTag", client.Seal(body, "0", true).reqTag); }},
      {"form field missing", [&](auto&, auto& form) { form = "other=" + pqtest::FormEncode(good.content); }},
      {"form field repeated", [&](auto&, auto& form) { form += "&reqBody=x"; }},
      {"bad percent escape", [&](auto&, auto& form) { form = "reqBody=%zz" + form.substr(8); }},
      {"empty body", [&](auto&, auto& form) { form.clear(); }},
      {"rcs missing", [&](auto& h, auto&) { drop(h, "rcs"); }},
      {"rcs of another package", [&](auto& h, auto&) { set(h, "rcs", *foreign.rcsValue); }},
      {"rcs garbage", [&](auto& h, auto&) { set(h, "rcs", "abc"); }},
      {"platform missing", [&](auto& h, auto&) { drop(h, "platform"); }},
      {"envelope of another package",
       [&](auto& h, auto& form) {
         // All the headers come from the foreign envelope, then the good `rcs` is put back. The
         // separate case above covers a foreign `rcs`; this one must be refused because of the
         // rest of the envelope.
         h = GameClient::EnvelopeHeaders(foreign, "");
         set(h, "rcs", *good.rcsValue);
         form = "reqBody=" + pqtest::FormEncode(foreign.content);
       }},
  };

  // The first refusal's body becomes the reference for the others. They are compared as raw text,
  // so the reply cannot carry anything that varies with the fault or with the request.
  std::optional<std::string> first;
  for (const Case& c : cases) {
    pqtest::HttpResult result = with(c.change);
    ExpectRefusal(result, c.name);
    if (!first) first = result.body;
    EXPECT_EQ(result.body, *first) << c.name << ": every envelope fault is answered alike";
  }
  // Nothing of those requests reached the store: the device is still unknown.
  std::optional<std::string> stored;
  server.Runner().GetStore().Transact([&](pqserver::StoreTransaction& tx) { stored = tx.DeviceUid("device-broken"); });
  EXPECT_FALSE(stored.has_value());
  std::string metrics = pqtest::MetricsCall(client.Port()).body;
  // Each of the 16 cases must count exactly once. The newline in the searched text ends the
  // number, so that a count of 160 would not pass for 16. The good envelope is sent only after
  // this reading.
  EXPECT_NE(metrics.find("pq_envelope_failures_total " + std::to_string(cases.size()) + "\n"), std::string::npos)
      << metrics;

  // The unchanged envelope still opens.
  EXPECT_EQ(client.Send("/auth/device", good, "").Json().value("code", -1), 1);
}

TEST(ServerEndpointTest, BadBodiesAndWrongTypesAreRefusedWithAMessage) {
  TestServer server;
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();
  Session s = Authenticate(client, "\"device-bodies\"");
  int lives = Lives(client, s.token);
  json before = Balances(client, "\"device-bodies\"");

  // `identity` goes to Post as its last argument; it is true here for the authentication and login
  // bodies.
  struct Case {
    std::string path, body;
    bool identity;
  };
  // These bodies are sealed properly, so the envelope opens and the refusal has to come from
  // reading the content: broken JSON, a missing or empty field, or a value of the wrong type such
  // as a propId of 1.5.
  std::vector<Case> cases = {
      {"/auth/device", "{\"device\":}", true},  // the device tool failed and returned nothing
      {"/auth/device", R"({"device":""})", true},
      {"/auth/device", R"({"other":"x"})", true},
      {"/auth/device", "[1,2]", true},
      {"/levelGame/playLog/entranceByPhysical", "not json", false},
      {"/levelGame/playLog/entranceByPhysical", R"({"playLevel":"one"})", false},
      {"/levelGame/playLog/entranceByPhysical", "[]", false},
      {"/levelGame/playLog/getRewardByStar", R"({"playLevel":1,"num":5,"starNum":3})", false},
      {"/levelGame/box/getReward", R"({"num":null})", false},
      {"/levelGame/shop/buyGoods", R"({"vdoNum":0,"goodsId":12})", false},
      {"/levelGame/prop/buyPropByHero", R"({"propId":1.5,"vdoNum":0,"type":4})", false},
      {"/levelGame/user/login", R"({"idToken":7})", true},
  };
  for (const Case& c : cases) {
    // Authentication is sealed for uid "0", as there is no player yet; the other requests need the
    // session's own uid, or they would be refused for the envelope instead of the body.
    std::string uid = c.path == "/auth/device" ? "0" : s.uid;
    ExpectRefusal(client.Post(c.path, c.body, uid, s.token, c.identity), c.path + " " + c.body);
  }
  EXPECT_EQ(Lives(client, s.token), lives);
  EXPECT_EQ(Balances(client, "\"device-bodies\""), before);

  // Unknown paths and wrong methods are answered in the reply shape too.
  pqtest::HttpResult unknown = client.Get("/levelGame/nothing/here", s.token);
  // Unlike the refusals above, which come with status 200, routing errors keep their HTTP status,
  // and the body still has a code other than 1.
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.Json().value("code", 1), 1);
  pqtest::HttpResult method = client.Get("/levelGame/playLog/entranceByPhysical", s.token);
  EXPECT_EQ(method.status, 405);
  EXPECT_NE(method.Json().value("code", 1), 1);
}

// Starts a level and returns the finish report of it with three stars.
std::string FinishReport(const GameClient& client, const Session& s) {
  json start = client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", s.uid, s.token).Json();
  EXPECT_EQ(start.value("code", -1), 1) << start.dump();
  // The report names the play as the uid, a '#' and the number the server gave at the start:
  // number 3 of uid 7 gives "7#3". Each call starts a new level, so a retry must resend the
  // returned text and not call this again.
  std::string num = s.uid + "#" + std::to_string(start["data"].value("num", -1));
  return json{{"playLevel", 1}, {"num", num}, {"starNum", 3}}.dump();
}

TEST(ServerEndpointTest, ARetriedReportIsAnsweredAsTheFirstAndPaysOnce) {
  TestServer server;
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();
  Session s = Authenticate(client, "\"device-retry\"");
  json before = Balances(client, "\"device-retry\"");

  std::string report = FinishReport(client, s);
  pqtest::HttpResult first = client.Post("/levelGame/playLog/getRewardByStar", report, s.uid, s.token);
  json reply = first.Json();
  ASSERT_EQ(reply.value("code", -1), 1) << first.body;
  int reward = reply["data"].value("reward", 0);
  EXPECT_GT(reward, 0);

  // The same report again, in a new envelope as the client's retry builds it.
  pqtest::HttpResult retry = client.Post("/levelGame/playLog/getRewardByStar", report, s.uid, s.token);
  // The bodies must match as text, so the retry repeats the first reward and does not report zero
  // or a new amount.
  EXPECT_EQ(retry.body, first.body);
  json after = Balances(client, "\"device-retry\"");
  // With a reward of 50, the gold must rise by 50; a second payment would make it 100. The level
  // count likewise moves by one, not two.
  EXPECT_EQ(after["goldNum"].get<int>(), before["goldNum"].get<int>() + reward);
  EXPECT_EQ(after["passLevel"].get<int>(), before["passLevel"].get<int>() + 1);
  EXPECT_NE(pqtest::MetricsCall(client.Port()).body.find("pq_replayed_replies_total 1\n"),
            std::string::npos);
}

// The same report sent by several threads at once, against both storage backends.
class ServerConcurrencyTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ServerConcurrencyTest, SimultaneousIdenticalReportsPayOnce) {
  // Declared before the server so that it is destroyed after it: the database must outlive the
  // server that is connected to it.
  std::unique_ptr<pqtest::PostgresCluster> cluster;
  std::string db = "sqlite";
  if (GetParam() == "postgresql") {
    cluster = std::make_unique<pqtest::PostgresCluster>();
    if (cluster->BinariesMissing()) GTEST_SKIP() << cluster->Problem();
    ASSERT_TRUE(cluster->Available()) << cluster->Problem();
    db = cluster->NewDatabase("concurrency");
    ASSERT_FALSE(db.empty()) << cluster->Problem();
  }
  TestServer server(db);
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();

  // Several guests created at the same moment for one new device end up as one player.
  constexpr int kThreads = 8;
  // Sized before the threads start, so each thread writes only its own element and no lock is
  // needed.
  std::vector<std::string> uids(kThreads);
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back(
          [&, i] { uids[i] = client.AuthDevice("\"device-race\"")["data"]["userInfo"].value("uid", ""); });
    }
    for (auto& t : threads) t.join();
  }
  for (const std::string& uid : uids) EXPECT_EQ(uid, uids[0]);
  // Without this, eight failed authentications would all give an empty uid and pass as equal.
  ASSERT_FALSE(uids[0].empty());

  Session s = Authenticate(client, "\"device-race\"");
  json before = Balances(client, "\"device-race\"");
  std::string report = FinishReport(client, s);
  // Sealed beforehand, so that the requests leave as close together as possible.
  std::vector<pq::ReqUserInfo> sealed;
  // Eight envelopes around one and the same report, so what the requests share is the play they
  // name.
  for (int i = 0; i < kThreads; ++i) sealed.push_back(client.Seal(report, s.uid, false));
  std::vector<std::string> bodies(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Each thread counts itself in and then waits until all eight have arrived, so the sends
      // start together rather than in the order the threads were created.
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      bodies[i] = client.Send("/levelGame/playLog/getRewardByStar", sealed[i], s.token).body;
    });
  }
  for (auto& t : threads) t.join();

  json first = json::parse(bodies[0], nullptr, false);
  ASSERT_EQ(first.value("code", -1), 1) << bodies[0];
  // Whichever request was handled first, the other seven must get its reply word for word, none of
  // them an error about a play already finished.
  for (const std::string& body : bodies) EXPECT_EQ(body, bodies[0]);
  json after = Balances(client, "\"device-race\"");
  EXPECT_EQ(after["goldNum"].get<int>(), before["goldNum"].get<int>() + first["data"].value("reward", 0));
  EXPECT_EQ(after["passLevel"].get<int>(), before["passLevel"].get<int>() + 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerConcurrencyTest, ::testing::Values("sqlite", "postgresql"));

TEST(ServerEndpointTest, ASuspendedAccountIsRefusedUntilRestored) {
  TestServer server;
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();
  Session s = Authenticate(client, "\"device-suspend\"");
  std::string error;
  // Written straight to the store while the server runs, so the refusals below also show that it
  // takes effect on a session issued earlier, without a restart.
  ASSERT_TRUE(pqserver::GameServer::SetSuspended(server.Runner().GetStore(), s.uid, true, error)) << error;

  ExpectRefusal(client.Get("/levelGame/bigTurntable/items", s.token), "wheel while suspended");
  ExpectRefusal(client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", s.uid, s.token),
                "level start while suspended");
  ExpectRefusal(client.Post("/levelGame/user/cancellation", "\"device-suspend\"", s.uid, s.token, true),
                "cancellation while suspended");
  // Authentication still answers, with status 2, so that the game can say why it stops.
  Session again = Authenticate(client, "\"device-suspend\"");
  EXPECT_EQ(again.uid, s.uid);
  EXPECT_EQ(again.data["userInfo"]["status"], 2);

  ASSERT_TRUE(pqserver::GameServer::SetSuspended(server.Runner().GetStore(), s.uid, false, error)) << error;
  // The token from before the suspension works again, so suspending blocks the session without
  // deleting it.
  EXPECT_EQ(client.Get("/levelGame/bigTurntable/items", s.token).Json().value("code", -1), 1);
  EXPECT_EQ(Authenticate(client, "\"device-suspend\"").data["userInfo"]["status"], 0);
  EXPECT_FALSE(pqserver::GameServer::SetSuspended(server.Runner().GetStore(), "424242", true, error));
  EXPECT_FALSE(error.empty());
}

TEST(ServerEndpointTest, CancellationDeletesThePlayerAndTheDeviceStartsAgain) {
  TestServer server;
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();
  const std::string device = "\"device-cancel\"";
  Session s = Authenticate(client, device);
  // A finished level gives the player some progress, so that the starting values checked for the
  // fresh account below mean something.
  std::string report = FinishReport(client, s);
  ASSERT_EQ(client.Post("/levelGame/playLog/getRewardByStar", report, s.uid, s.token).Json().value("code", -1), 1);

  json reply = client.Post("/levelGame/user/cancellation", device, s.uid, s.token, true).Json();
  EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
  ExpectRefusal(client.Get("/levelGame/shop/shopList", s.token), "the cancelled session");

  Session fresh = Authenticate(client, device);
  EXPECT_NE(fresh.uid, s.uid);
  EXPECT_EQ(fresh.data["userInfo"]["status"], 0);
  EXPECT_EQ(fresh.data["userInfo"]["passLevel"], 1);
  std::optional<pqserver::PlayerRecord> old;
  // Looks the old uid up in the store itself, since the fresh account alone would only show that
  // the device was no longer tied to it.
  server.Runner().GetStore().Transact([&](pqserver::StoreTransaction& tx) { old = tx.LockPlayer(s.uid); });
  EXPECT_FALSE(old.has_value()) << "the cancelled player's data is gone";
}

TEST(ServerEndpointTest, DeviceIdentityIsKeyedByItsTextValue) {
  // The auth body holds the device as a JSON value; login and cancellation carry its text.
  EXPECT_EQ(pqserver::GameServer::CanonicalDevice(json("abc")), "abc");
  // Text that parses as JSON is reduced to its value, so quotes and surrounding spaces drop out;
  // text that does not parse, such as a bare abc, is taken as it stands. Objects are written out
  // again without spaces, so both forms give one key for one device.
  EXPECT_EQ(pqserver::GameServer::CanonicalDeviceText("\"abc\""), "abc");
  EXPECT_EQ(pqserver::GameServer::CanonicalDeviceText(" \"abc\" "), "abc");
  EXPECT_EQ(pqserver::GameServer::CanonicalDeviceText("abc"), "abc");
  EXPECT_EQ(pqserver::GameServer::CanonicalDevice(json::parse(R"({"id": 5})")), R"({"id":5})");
  EXPECT_EQ(pqserver::GameServer::CanonicalDeviceText(R"({ "id" : 5 })"), R"({"id":5})");
}

}  // namespace
