// The game's server client (pq::NetManager inside a running engine) against the real game
// server on loopback, on SQLite and on PostgreSQL. One player plays through every endpoint
// method in turn; each reply is checked for its code and against the endpoint's table of the
// "data" members the game reads, with the type the game reads each as. Totals in the replies are followed from the
// amounts the server itself reported. Retried and simultaneous reports must pay once, and the
// replies the game reads even on a refusal must still carry "data".
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GameObject.h"
#include "framework/JsonManager.h"
#include "net/NetManager.h"
#include "net/Requests.h"
#include "protocol/Endpoints.h"
#include "server/GameServer.h"
#include "tests/unit/PostgresCluster.h"
#include "tests/unit/ProtocolCheck.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pq::NetManager;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- reply values

namespace protocol = pq::protocol;
using pqtest::DataProblems;

// Accepts an optional leading minus followed by at least one decimal digit. Empty text and a lone
// "-" both fail the size test (for "-", start is 1 and so is the size), and "+5", "1.5" or " 7"
// fail on the first character that is not a digit.
bool Digits(const std::string& text) {
  std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

// Integers as the game reads them: a number or a text of digits.
long long AsInt(const json& v) {
  // True for signed and unsigned JSON integers, but not for a floating-point number such as 3.0,
  // which falls through to the failure below.
  if (v.is_number_integer()) return v.get<long long>();
  // Digits has already checked the whole text, so stoll cannot stop early and turn something like
  // "12ab" into 12.
  if (v.is_string() && Digits(v.get<std::string>())) return std::stoll(v.get<std::string>());
  // A non-fatal failure, because an ASSERT cannot be used in a function that returns a value. The
  // caller goes on with 0, so further mismatches may follow from this one.
  ADD_FAILURE() << "not an integer: " << v.dump();
  return 0;
}

// ---------------------------------------------------------------- sign-in tokens

using pqtest::Base64Url;

// A pretend Google issuer: an RSA key whose public half the server is configured with, and
// RS256 identity tokens signed by it.
class Issuer {
 public:
  static constexpr const char* kIssuer = "https://accounts.google.com";
  static constexpr const char* kAudience = "pebblequest-netmanager-test";
  // Written into each token's "kid" header and used as the index of the key in the server's
  // configuration. The two must stay equal for the server to find the key that checks the
  // signature.
  static constexpr const char* kKeyId = "netmanager-key";

  // A new key pair for each Issuer object, so a token verifies only against the configuration made
  // by the same object. The fixture therefore uses one issuer for both the server's settings and
  // the tokens.
  Issuer() : key(EVP_RSA_gen(2048), &EVP_PKEY_free) {}

  // Writes the public half of the key as PEM text into a memory BIO and copies that text into the
  // configuration. The private half stays in this object.
  pqserver::GoogleSignInConfig Config() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which is not null-terminated and goes away with
    // the BIO. That is why the text is copied below with its explicit size.
    long size = BIO_get_mem_data(bio.get(), &data);
    pqserver::GoogleSignInConfig c;
    c.issuers = {kIssuer};
    c.audience = kAudience;
    c.pemKeys[kKeyId] = std::string(data, std::size_t(size));
    return c;
  }

  // Builds a JWT: header and claims are each encoded as Base64Url and joined by a dot, that text
  // is signed with RSA and SHA-256, and the encoded signature is added as the third part.
  std::string Token(const std::string& subject) const {
    auto now = std::int64_t(std::time(nullptr));
    json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kKeyId}};
    // Issuer and audience repeat what Config gives the server. The issue time lies ten seconds
    // back and the expiry an hour ahead, so the current time falls well inside the token's
    // validity.
    json claims = {{"iss", kIssuer}, {"aud", kAudience}, {"sub", subject},   {"email", subject + "@example.com"},
                   {"name", "Ann"},  {"iat", now - 10},  {"exp", now + 3600}};
    // These exact bytes are what gets signed. The text must not change between here and the
    // return, both because the pointer below leads into it and because any change would invalidate
    // the signature.
    std::string part = Base64Url(header.dump()) + "." + Base64Url(claims.dump());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::size_t size = 0;
    auto* bytes = reinterpret_cast<const unsigned char*>(part.data());
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get());
    // With no output buffer this call only reports the largest size the signature can have. The
    // second call writes the signature and sets the size really used, to which the string is then
    // cut.
    EVP_DigestSign(ctx.get(), nullptr, &size, bytes, part.size());
    std::string signature(size, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes, part.size());
    signature.resize(size);
    return part + "." + Base64Url(signature);
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
};

// ---------------------------------------------------------------- the fixture

// What one call's callbacks saw. Shared with the callbacks, so that a reply arriving after
// its wait gave up writes into live memory.
struct Arrival {
  // Set by both callbacks, so it means that the call has ended, well or badly. While it is false,
  // the other two members say nothing about the outcome.
  bool done = false;
  bool failed = false;
  // Filled by the success callback alone, so it stays empty after a failure or a timeout.
  std::string text;
};

using Send = std::function<void(NetManager::TextCallback, NetManager::Action)>;

// Gives each test its own server and database, with a client inside the engine to talk to it. The
// parameter names the database backend. Tests steer the session by changing the token and uid
// members between calls, and send through RunTogether or Run.
class NetManagerServerTest : public pqtest::EngineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Longer than the 3 s for which the write test holds its transaction, so a read held up by that
  // write can still be answered in time and be recognised as late.
  static constexpr double kCallSeconds = 5;  // real time a call may take at most

  // The cluster is created by the first PostgreSQL test and shared by the later ones, which each
  // take a new database in it. Keeping it in a function's static avoids a separate definition
  // outside the class.
  static std::unique_ptr<pqtest::PostgresCluster>& Cluster() {
    static std::unique_ptr<pqtest::PostgresCluster> cluster;
    return cluster;
  }
  // Stops the cluster once the suite's last test is done, instead of leaving it to the destruction
  // of statics at program exit.
  static void TearDownTestSuite() { Cluster().reset(); }

  // The order matters: the database must exist before the server starts, and the client takes its
  // address and crypto settings from the running server.
  void SetUp() override {
    EngineTest::SetUp();
    std::string db = "sqlite";
    if (GetParam() == "postgresql") {
      if (!Cluster()) Cluster() = std::make_unique<pqtest::PostgresCluster>();
      // Missing PostgreSQL programs skip the test, while a cluster that has them but did not start
      // fails it on the next line. TearDown still runs after a skip, with no server to reset.
      if (Cluster()->BinariesMissing()) GTEST_SKIP() << Cluster()->Problem();
      ASSERT_TRUE(Cluster()->Available()) << Cluster()->Problem();
      // Counts up across the tests of this process, giving netmanager_1, netmanager_2 and so on,
      // so that no test sees the players or counters of an earlier one.
      static int databases = 0;
      db = Cluster()->NewDatabase("netmanager_" + std::to_string(++databases));
      ASSERT_FALSE(db.empty()) << Cluster()->Problem();
    }
    // The callback adjusts the server's configuration to accept this fixture's issuer. Without it
    // the identity token sent by the BindingLogin step would come from an unknown signer.
    server =
        std::make_unique<pqtest::TestServer>(db, [this](pqserver::ServerConfig& c) { c.google = issuer.Config(); });
    ASSERT_TRUE(server->Running());

    pq::ClientSettings settings;
    settings.productionBaseUrl = server->Runner().BaseUrl();
    settings.developmentBaseUrl = "http://127.0.0.1:9";  // never meant here
    settings.crypto = server->Settings();
    net = engine::GameObject::Create("NetManager")->AddComponent<NetManager>(settings);
    // These two lambdas read the fixture's members when they are called, so a test changes session
    // or player simply by assigning to token or uid, with no need to build the client again.
    net->tokenSource = [this] { return token; };
    net->uidSource = [this] { return uid; };
    net->isLocalSwitch = [] { return false; };
    net->platform = "2";
  }
  void TearDown() override {
    EngineTest::TearDown();  // the client goes first, with anything still in flight
    server.reset();
  }

  // Starts the calls together, then runs frames until every one has called back or the
  // time is up; the replies in the order of `sends`.
  std::vector<Arrival> RunTogether(const std::vector<Send>& sends) {
    // Kept in the order of the sends, whatever order the replies come in, so that result i belongs
    // to call i.
    std::vector<std::shared_ptr<Arrival>> arrivals;
    for (const Send& send : sends) {
      auto a = std::make_shared<Arrival>();
      arrivals.push_back(a);
      // Both lambdas hold their own shared pointer to the arrival. Capturing the local by
      // reference would leave them dangling once this function returns after a timeout.
      send(
          [a](const std::string& text) {
            a->done = true;
            a->text = text;
          },
          [a] {
            a->done = true;
            a->failed = true;
          });
    }
    auto allDone = [&] {
      for (auto& a : arrivals)
        if (!a->done) return false;
      return true;
    };
    auto start = Clock::now();
    // Real time sets the limit, since the replies come from a real server. When it runs out the
    // loop just ends, and the unfinished calls come back with done still false, which callers have
    // to check.
    while (!allDone() && std::chrono::duration<double>(Clock::now() - start).count() < kCallSeconds) {
      E().Advance(E().fixedStep());
    }
    std::vector<Arrival> out;
    // Hands out copies, so a reply that comes in late changes the shared arrival but not the
    // results the test is looking at.
    for (auto& a : arrivals) out.push_back(*a);
    return out;
  }

  // One call: its reply as JSON, or a failure describing what went wrong.
  json Run(const Send& send, std::string& failure) {
    // Reduces an Arrival to one failure text, which stays empty when a JSON object came back. A
    // refusal by the server is still a success here, because it is a proper reply; callers look at
    // its "code" themselves.
    Arrival a = RunTogether({send})[0];
    failure.clear();
    if (!a.done) failure = "no callback within the time limit";
    if (a.failed) failure = "the failure callback ran";
    // The last argument turns exceptions off, so text that is not JSON gives a discarded value,
    // for which is_object is false. After a timeout or failure the text is empty, but the earlier
    // message is kept.
    json reply = json::parse(a.text, nullptr, false);
    if (failure.empty() && !reply.is_object()) failure = "the reply is not a JSON object: " + a.text;
    return reply;
  }

  // Device authentication through the client; sets `token`, returns the reply's "data".
  json Authenticate(const std::string& device) {
    // Sets the token but not the uid, so a test that goes on as this player must take the uid from
    // the returned "userInfo" and assign it.
    std::string failure;
    json reply =
        Run([&](auto ok, auto fail) { net->Send(net->Call(protocol::AuthDevice, device), ok, fail); }, failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
    // A refusal gives an empty object and leaves the former token in place. Callers test for
    // "userInfo" before they go on.
    if (reply.value("code", -1) != 1) return json::object();
    token = reply["data"].value("token", "");
    return reply["data"];
  }

  std::string Metrics() const { return pqtest::MetricsCall(server->Port()).body; }

  Issuer issuer;
  std::unique_ptr<pqtest::TestServer> server;
  NetManager* net = nullptr;
  // Has no value until the first authentication, which is how the client makes its first call
  // without a session.
  std::optional<std::string> token;
  std::string uid = "0";  // the uid envelopes are sealed for, as the game's player state holds it
};

// ---------------------------------------------------------------- every endpoint method

// What the game knows while playing, as the replies taught it.
struct Player {
  std::string device, uid;
  // A running account of what the player should own. Each step adds or subtracts what it expects
  // and then compares with the totals in the reply, so one wrong amount shows up at the step that
  // caused it.
  long long gold = 0, diamonds = 0, lives = 0, lessPhysical = 0, passLevel = 0, propPrice = 0;
  // Stays at -1 until GetLuckyInfo has been read, and is then compared with the item each draw
  // returns.
  long long maxSpins = 0, spins = 0, lifePrizeId = -1;
  std::map<long long, long long> wheelTypes;  // itemId -> type
  struct Goods {
    std::string id;
    long long type = 0, num = 0;
  };
  std::vector<Goods> toBuy;                  // advert goods, bought in this order
  std::map<std::string, long long> adverts;  // goodsId -> adverts watched toward it
  // Index into toBuy of the next goods to buy; it moves on when a purchase has been answered.
  std::size_t bought = 0;
  // A spinTask of 0 means that no daily spin task has been found yet. The reward is noted when the
  // task is listed and is added to the gold when it is claimed.
  long long spinTask = 0, spinTaskGold = 0;
  // openNum forms part of the chest request's id, uid#openNum, and has to be refreshed after each
  // opening for the next one to count as new.
  long long openNum = 0, stepsPrice = 0, propAdverts = 0, propId = 0, propNum = 0;
  // playNum identifies a started level in the finish report, as openNum does for a chest. reward
  // and aSign carry over from that report to the claim for the double reward.
  long long playNum = 0, reward = 0, aSign = 0;
};

// One step of the play: the call, the endpoint it reaches, the code it must answer with (on
// success "data" must match the endpoint's table) and what the game learns from it (and checks
// against what it knew).
struct Step {
  std::string method;
  // Builds the call when the step runs, not when the list is made, so that it can use what earlier
  // steps have put into the Player.
  std::function<engine::RoutineWith<pq::CallResult>(NetManager&, Player&)> send;
  // Held by reference because the test later compares addresses with the entries of kEndpoints. A
  // copy would have another address and would look like an endpoint that was never reached.
  const protocol::Endpoint& endpoint;
  // 1 is success and 0 a refusal. A step that expects 0 does not count toward the endpoints
  // answered with success.
  int code;
  std::function<void(Player&, const json&)> learn = nullptr;
  // Evaluated once, just before the first repeat, so it may depend on earlier steps: the number of
  // spins comes from GetLuckyInfo. Without a function the step runs once.
  std::function<long long(const Player&)> times = nullptr;  // repeated this many times
};

// To be called after the player's account has been updated for the step. The gold total may be
// missing from the reply and is then not compared, whereas the diamond total is expected each
// time.
void ExpectTotals(const Player& p, const json& assets, const std::string& what) {
  if (assets.contains("goldNum")) {
    EXPECT_EQ(AsInt(assets["goldNum"]), p.gold) << what << ": gold total";
  }
  EXPECT_EQ(AsInt(assets["diamondNum"]), p.diamonds) << what << ": diamond total";
}

// The steps form one story and cannot be reordered freely: later ones use ids, prices and counts
// learned before, and the gift page opens only after the spins and the sign-in. The issuer is
// captured by reference and must outlive the returned list.
std::vector<Step> PlayThrough(const Issuer& issuer) {
  using P = Player;
  return {
      {"AuthDevice", [](NetManager& n, P& p) { return n.Call(protocol::AuthDevice, p.device); }, protocol::kAuthDevice,
       1,
       [](P& p, const json& d) {
         const json& user = d["userInfo"];
         EXPECT_FALSE(d["token"].get<std::string>().empty());
         EXPECT_EQ(user["token"], d["token"]) << "the user record carries the session token";
         EXPECT_EQ(AsInt(user["status"]), 0);
         p.uid = user["uid"].get<std::string>();
         p.gold = AsInt(user["goldNum"]);
         p.diamonds = AsInt(user["diamondNum"]);
         p.passLevel = AsInt(user["passLevel"]);
         p.lives = AsInt(d["appInfo"]["physicalStrengthInfo"]["currentNum"]);
         p.lessPhysical = AsInt(d["appInfo"]["physicalStrengthInfo"]["lessPhysical"]);
         // Without a propPrice in the reply the price is taken as 0, and the prop purchases
         // further on are then expected to cost no diamonds.
         p.propPrice = AsInt(d["appInfo"].value("propPrice", json(0)));
       }},
      {"GetLuckyInfo", [](NetManager& n, P&) { return n.Call(protocol::GetLuckyInfo); }, protocol::kGetLuckyInfo, 1,
       [](P& p, const json& d) {
         // An ASSERT, because back() below needs a non-empty list. It leaves only this lambda; the
         // test's loop notices the fatal failure and stops the play.
         ASSERT_GE(d["items"].size(), 8u) << "the wheel has eight slots at least";
         std::set<long long> ids;
         for (const json& item : d["items"]) {
           long long id = AsInt(item["itemId"]), type = AsInt(item["type"]);
           EXPECT_TRUE(ids.insert(id).second) << "wheel item id " << id << " repeats";
           EXPECT_TRUE(type == 1 || type == 2 || type == 4) << "wheel item type " << type;
           p.wheelTypes[id] = type;
         }
         // The last item on the wheel is taken as the lives prize. A draw that lands on it is
         // checked by its lives and not by coins or diamonds.
         p.lifePrizeId = AsInt(d["items"].back()["itemId"]);
         p.maxSpins = AsInt(d["maxCount"]);
         p.spins = AsInt(d["num"]);
         EXPECT_EQ(p.spins, 0);
         EXPECT_GT(p.maxSpins, 0);
       }},
      {"GetShopData", [](NetManager& n, P&) { return n.Call(protocol::GetShopData); }, protocol::kGetShopData, 1,
       [](P& p, const json& d) {
         // The first advert offer of each list; the diamond one twice, for the props below.
         for (const char* list : {"goldList", "diamondList", "diamondList", "physicalList"}) {
           for (const json& good : d[list]) {
             // Skips goods offered in other ways. The break below then ends the search at the
             // first match, so each pass over a list adds one entry at most.
             if (AsInt(good["goodsUseType"]) != 1) continue;
             p.toBuy.push_back({good["goodsId"].get<std::string>(), AsInt(good["goodsType"]), AsInt(good["goodsNum"])});
             // The second pass over the diamond list stores the same value again. Both purchases
             // share this one counter, so the second is sent with a count one higher than the
             // first.
             p.adverts[good["goodsId"].get<std::string>()] = AsInt(good["currentVodNum"]);
             break;
           }
         }
         // One entry for each of the four passes, the diamond goods counting twice. A list with no
         // advert offer leaves the number short.
         EXPECT_EQ(p.toBuy.size(), 4u) << "coin, diamond and lives goods are offered for adverts";
       }},
      {"GetTaskInfo", [](NetManager& n, P& p) { return n.Call(protocol::GetTaskInfo); }, protocol::kGetTaskInfo, 1,
       [](P& p, const json& d) {
         // The daily task of wheel spins is the one this play completes.
         for (const json& t : d["dayTasks"]) {
           if (AsInt(t["taskType"]) == 3 && p.spinTask == 0) {
             p.spinTask = AsInt(t["taskId"]);
             p.spinTaskGold = AsInt(t["taskRewardGold"]);
             EXPECT_EQ(AsInt(t["currentNum"]), 0);
           }
         }
         EXPECT_NE(p.spinTask, 0) << "no daily task counts wheel spins";
         EXPECT_FALSE(d["achievementTasks"].empty());
       }},
      {"GetActivationInfo", [](NetManager& n, P&) { return n.Call(protocol::GetActivationInfo); },
       protocol::kGetActivationInfo, 1,
       [](P& p, const json& d) {
         EXPECT_EQ(d["currentIsLogin"], false);
         // The later GetWeb step relies on this: the play spins maxSpins times, so a requirement
         // of more spins than that could not be met within the test.
         EXPECT_LE(AsInt(d["requireBigTurntable"]), p.maxSpins) << "the gift card is reachable in one day of spins";
       }},
      {"UpdateLife", [](NetManager& n, P&) { return n.Call(protocol::UpdateLife); }, protocol::kUpdateLife, 1,
       [](P& p, const json& d) { EXPECT_EQ(AsInt(d["physicalStrengthInfo"]["currentNum"]), p.lives); }},
      {"GetBoxCoolingTime", [](NetManager& n, P&) { return n.Call(protocol::GetBoxCoolingTime); },
       protocol::kGetBoxCoolingTime, 1,
       [](P& p, const json& d) {
         // Compared as text, because the reply sends the zero as a string here.
         EXPECT_EQ(d["remainTime"], "0") << "a new player's chest is ready";
         p.openNum = AsInt(d["openNum"]);
       }},
      {"GetCheckIncreaseSteps", [](NetManager& n, P&) { return n.Call(protocol::GetCheckIncreaseSteps); },
       protocol::kGetCheckIncreaseSteps, 1, [](P& p, const json& d) { p.stepsPrice = AsInt(d["stepsPrice"]); }},
      {"GetPropsNum", [](NetManager& n, P&) { return n.Call(protocol::GetPropsNum); }, protocol::kGetPropsNum, 1,
       [](P& p, const json& d) {
         ASSERT_FALSE(d["userPropVO"].empty());
         p.propAdverts = AsInt(d["num"]);
         p.propId = AsInt(d["userPropVO"][0]["propId"]);
         p.propNum = AsInt(d["userPropVO"][0]["propNum"]);
       }},
      {"GetWebBgf", [](NetManager& n, P&) { return n.Call(protocol::GetWebBgf); }, protocol::kGetWebBgf, 1,
       [](P&, const json& d) {
         ASSERT_TRUE(d["webGift"].is_object()) << "the shipped rules offer the gift card";
         // In this reply the flag is the text "false" or "true", whereas the user record at the
         // end of the play carries isActivation as a JSON boolean.
         EXPECT_EQ(d["webGift"]["isActivation"], "false");
       }},
      // Not signed in and no spins yet: the gift page is refused.
      {"GetWeb (conditions not met)", [](NetManager& n, P&) { return n.Call(protocol::GetWeb); }, protocol::kGetWeb, 0},
      {"ReqInstallReferrer",
       [](NetManager& n, P& p) {
         pq::ReqInstallReferrerInfo info{"utm_source=netmanager-test"};
         return n.Call(protocol::ReqInstallReferrer, info);
       },
       protocol::kReqInstallReferrer, 1},
      {"StartGame",
       [](NetManager& n, P& p) { return n.Call(protocol::StartGame, pq::ReqStartGameData{int(p.passLevel)}); },
       protocol::kStartGame, 1,
       [](P& p, const json& d) {
         // The price is taken off first, so the check below compares the server's count with the
         // lives left after paying.
         p.lives -= p.lessPhysical;
         EXPECT_EQ(AsInt(d["physicalStrengthInfo"]["currentNum"]), p.lives) << "lives after paying for the level";
         p.playNum = AsInt(d["num"]);
       }},
      {"GetIncreaseSteps (diamonds)",
       [](NetManager& n, P& p) {
         // The 4 asks to pay in diamonds, so the step below takes stepsPrice off the account. The
         // next step sends 1 for an advert, and there the advert count goes up instead.
         return n.Call(protocol::GetIncreaseSteps, pq::ReqIncreaseSteps{4, 0});
       },
       protocol::kGetIncreaseSteps, 1,
       [](P& p, const json& d) {
         p.diamonds -= p.stepsPrice;
         ExpectTotals(p, d["assetsVO"], "extra steps for diamonds");
       }},
      {"GetIncreaseSteps (advert)",
       [](NetManager& n, P& p) {
         return n.Call(protocol::GetIncreaseSteps, pq::ReqIncreaseSteps{1, 0});
       },
       protocol::kGetIncreaseSteps, 1, [](P&, const json& d) { EXPECT_EQ(AsInt(d["vdoNum"]), 1); }},
      {"GetRewardByStar",
       [](NetManager& n, P& p) {
         // The second value identifies the started level: uid 57 with playNum 3 gives "57#3". The
         // number comes from the StartGame reply, so that step has to come first.
         pq::ReqGameFinishData report{int(p.passLevel), p.uid + "#" + std::to_string(p.playNum), 3};
         return n.Call(protocol::GetRewardByStar, report);
       },
       protocol::kGetRewardByStar, 1,
       [](P& p, const json& d) {
         p.reward = AsInt(d["reward"]);
         EXPECT_GT(p.reward, 0);
         p.gold += p.reward;
         p.diamonds += AsInt(d["diamondNum"]);
         ExpectTotals(p, d["assetsVO"], "level finish");
         p.aSign = AsInt(d["aSign"]);
         // Done after the report has been answered, so the report itself carries the level just
         // played and the final authentication expects the next one.
         ++p.passLevel;
       }},
      {"GetDoubleReward",
       [](NetManager& n, P& p) {
         // passLevel has already moved on, so below 301 this gives the level just finished: with
         // passLevel 2 it is 2 % 301 - 1 = 1. The aSign value goes back as the finish report
         // returned it.
         pq::ReqGetDoubleRewardData claim{int(p.passLevel % 301) - 1, int(p.aSign)};
         return n.Call(protocol::GetDoubleReward, claim);
       },
       protocol::kGetDoubleReward, 1,
       [](P& p, const json& d) {
         // The doubled amount replaces the level's coins already paid.
         p.gold += AsInt(d["doubleReward"]) - p.reward;
         // Only the difference has been added: if the level paid 50 coins and doubleReward is 100,
         // the gold rises by 50.
         ExpectTotals(p, d["assetsVO"], "double reward");
       }},
      {"GetBoxReward",
       [](NetManager& n, P& p) {
         pq::ReqGetBoxReward open{p.uid + "#" + std::to_string(p.openNum)};
         return n.Call(protocol::GetBoxReward, open);
       },
       protocol::kGetBoxReward, 1,
       [](P& p, const json& d) {
         p.gold += AsInt(d["reward"]);
         ExpectTotals(p, d["assetsVO"], "chest");
         EXPECT_GT(AsInt(d["remainTime"]), 0) << "the chest cools after an opening";
         EXPECT_EQ(AsInt(d["openNum"]), p.openNum + 1);
         // Taking the new number makes the next request a new opening. With the old one it would
         // repeat the id of an opening already paid, and a repeated report is answered with its
         // first reply, not with the refusal expected next.
         p.openNum = AsInt(d["openNum"]);
       }},
      {"GetBoxReward (cooling)",
       [](NetManager& n, P& p) {
         pq::ReqGetBoxReward open{p.uid + "#" + std::to_string(p.openNum)};
         return n.Call(protocol::GetBoxReward, open);
       },
       protocol::kGetBoxReward, 0},
      {"GetLuckyDrawReward",
       [](NetManager& n, P& p) { return n.Call(protocol::GetLuckyDrawReward, pq::RspLuckyDrawStart{int(p.spins)}); },
       protocol::kGetLuckyDrawReward, 1,
       [](P& p, const json& d) {
         // The request carried the number of spins before this draw. With a maxCount of 10 the
         // draws send 0 to 9 and expect a todayNum of 1 to 10.
         ++p.spins;
         EXPECT_EQ(AsInt(d["todayNum"]), p.spins);
         long long item = AsInt(d["itemId"]);
         ASSERT_TRUE(p.wheelTypes.count(item)) << "prize " << item << " is not on the wheel";
         if (item == p.lifePrizeId) {
           ASSERT_TRUE(d.contains("physicalStrengthInfo")) << d.dump();
           // Lives are taken over from the reply and not added up, and the early return skips the
           // totals, which the other prizes are required to carry.
           p.lives = AsInt(d["physicalStrengthInfo"]["currentNum"]);
           return;
         }
         // Both members are needed from here on. Type 2 adds to the diamonds, and the other wheel
         // types, 1 and 4, add to the gold.
         ASSERT_TRUE(d.contains("rewardNum") && d.contains("assetsVO")) << d.dump();
         (p.wheelTypes[item] == 2 ? p.diamonds : p.gold) += AsInt(d["rewardNum"]);
         ExpectTotals(p, d["assetsVO"], "wheel prize");
       },
       [](const P& p) { return p.maxSpins; }},
      // Today's spins are used up; the refusal still carries "data".
      {"GetLuckyDrawReward (limit)",
       [](NetManager& n, P& p) { return n.Call(protocol::GetLuckyDrawReward, pq::RspLuckyDrawStart{int(p.spins)}); },
       protocol::kGetLuckyDrawReward, 0},
      {"GetTaskReward",
       [](NetManager& n, P& p) {
         return n.Call(protocol::GetTaskReward, pq::ReqGetTaskReward{int(p.spinTask), 0});
       },
       protocol::kGetTaskReward, 1,
       [](P& p, const json& d) {
         // Adds the amount listed by GetTaskInfo, so this also checks that the task pays what it
         // promised. The claim can succeed because the draws above have made the spins it counts.
         p.gold += p.spinTaskGold;
         ExpectTotals(p, d["assetsVO"], "task reward");
       }},
      {"GetBuyGoods",
       [](NetManager& n, P& p) {
         const P::Goods& good = p.toBuy.at(p.bought);
         // Sends the adverts counted before this purchase. For goods starting at 0, the first
         // purchase sends 0 and expects 1 back, and a second one of the same goods sends 1 and
         // expects 2.
         pq::ReqBuyGoods buy{int(p.adverts[good.id]), good.id};
         return n.Call(protocol::GetBuyGoods, buy);
       },
       protocol::kGetBuyGoods, 1,
       [](P& p, const json& d) {
         // Moves on to the next goods while the reference still leads to the ones just bought; the
         // list itself no longer changes.
         const P::Goods& good = p.toBuy.at(p.bought++);
         // Goods types: 1 coins, 5 diamonds, 6 lives.
         if (good.type == 6) {
           p.lives += good.num;
           ASSERT_TRUE(d.contains("physicalStrengthInfo")) << "lives goods report the lives: " << d.dump();
           EXPECT_EQ(AsInt(d["physicalStrengthInfo"]["currentNum"]), p.lives);
         } else {
           (good.type == 5 ? p.diamonds : p.gold) += good.num;
         }
         if (d.contains("assetsVO")) ExpectTotals(p, d["assetsVO"], "goods " + good.id);
         // The increment happens once, as EXPECT_EQ evaluates its arguments a single time. A reply
         // without vdoNum reads as 0 and so does not match a count that has gone up from 0.
         EXPECT_EQ(AsInt(d.value("vdoNum", json(0))), ++p.adverts[good.id]) << "adverts watched toward " << good.id;
       },
       [](const P& p) { return (long long)p.toBuy.size(); }},
      // Twice with the same vdoNum, as the game sends it until the prop list is read again:
      // both are purchases.
      {"GetBuyProp",
       [](NetManager& n, P& p) {
         pq::ReqBuyProp buy{int(p.propId), int(p.propAdverts), 4};
         return n.Call(protocol::GetBuyProp, buy);
       },
       protocol::kGetBuyProp, 1,
       [](P& p, const json& d) {
         EXPECT_EQ(AsInt(d["Props"]["propId"]), p.propId);
         // Raises the count by one for each of the two purchases, so a second one treated as a
         // repeat of the first would fail here.
         EXPECT_EQ(AsInt(d["Props"]["propNum"]), ++p.propNum);
         p.diamonds -= p.propPrice;
         ExpectTotals(p, d["assetsVO"], "prop purchase");
       },
       [](const P&) { return 2; }},
      {"GetUseProp", [](NetManager& n, P& p) { return n.Call(protocol::GetUseProp, pq::ReqUseProp{int(p.propId)}); },
       protocol::kGetUseProp, 1,
       [](P& p, const json& d) {
         ASSERT_FALSE(d["userPropVO"].empty());
         EXPECT_EQ(AsInt(d["userPropVO"][0]["propId"]), p.propId);
         // Using a prop takes one away again, so the count is lowered before it is compared.
         EXPECT_EQ(AsInt(d["userPropVO"][0]["propNum"]), --p.propNum);
       }},
      {"BindingLogin",
       [&issuer](NetManager& n, P& p) {
         pq::RepLoginBodyInfo login;
         login.device = p.device;
         login.account = "google-sub-" + p.uid;
         login.accountType = 2;
         login.name = "Ann";
         login.mail = "ann@example.com";
         // Signed when the step runs, so the times in the token are fresh. Its subject is the same
         // text as the account above.
         login.idToken = issuer.Token("google-sub-" + p.uid);
         return n.Call(protocol::BindingLogin, login);
       },
       protocol::kBindingLogin, 1,
       [](P& p, const json& d) {
         // The status goes from 0 for a guest to 1 once an account is bound. The uid stays the
         // same, so the binding keeps the player and what they own.
         EXPECT_EQ(AsInt(d["userInfo"]["status"]), 1) << "an account is bound";
         EXPECT_EQ(d["userInfo"]["uid"], p.uid);
       }},
      {"GetActivationInfo (signed in)", [](NetManager& n, P&) { return n.Call(protocol::GetActivationInfo); },
       protocol::kGetActivationInfo, 1,
       [](P& p, const json& d) {
         EXPECT_EQ(d["currentIsLogin"], true);
         EXPECT_EQ(AsInt(d["currentBigTurntable"]), p.spins);
       }},
      {"GetWeb", [](NetManager& n, P&) { return n.Call(protocol::GetWeb); }, protocol::kGetWeb, 1,
       [](P&, const json& d) { EXPECT_NE(d["webUrl"], ""); }},
      {"GetWebBgf (activated)", [](NetManager& n, P&) { return n.Call(protocol::GetWebBgf); }, protocol::kGetWebBgf, 1,
       [](P&, const json& d) {
         ASSERT_TRUE(d["webGift"].is_object());
         EXPECT_EQ(d["webGift"]["isActivation"], "true");
       }},
      // Everything above was paid on the server as the replies said.
      {"AuthDevice (again)", [](NetManager& n, P& p) { return n.Call(protocol::AuthDevice, p.device); },
       protocol::kAuthDevice, 1,
       [](P& p, const json& d) {
         const json& user = d["userInfo"];
         EXPECT_EQ(user["uid"], p.uid);
         EXPECT_EQ(AsInt(user["status"]), 1);
         // The account has been carried through the whole play, so this compares its sum with what
         // the server has stored, independently of the totals in the single replies.
         EXPECT_EQ(AsInt(user["goldNum"]), p.gold);
         EXPECT_EQ(AsInt(user["diamondNum"]), p.diamonds);
         EXPECT_EQ(AsInt(user["passLevel"]), p.passLevel);
         EXPECT_EQ(user["isActivation"], true);
       }},
      {"Cancellation", [](NetManager& n, P& p) { return n.Call(protocol::Cancellation, p.device); },
       protocol::kCancellation, 1},
      {"AuthDevice (after cancellation)", [](NetManager& n, P& p) { return n.Call(protocol::AuthDevice, p.device); },
       protocol::kAuthDevice, 1,
       [](P& p, const json& d) {
         EXPECT_NE(d["userInfo"]["uid"], p.uid) << "the device starts again as a new guest";
         EXPECT_EQ(AsInt(d["userInfo"]["status"]), 0);
       }},
  };
}

TEST_P(NetManagerServerTest, EveryEndpointAnswersWithTheDataTheGameReads) {
  Player player;
  // The quotation marks belong to the device text. The later authentications, the sign-in and the
  // cancellation send it unchanged, so they mean the same device.
  player.device = "\"netmanager-device\"";
  std::set<const protocol::Endpoint*> answered;  // endpoints whose success matched their table
  for (const Step& step : PlayThrough(issuer)) {
    // Read here, after the earlier steps have been learned from, because the counts for spins and
    // goods are still 0 when the list is built.
    long long times = step.times ? step.times(player) : 1;
    for (long long i = 0; i < times; ++i) {
      SCOPED_TRACE(step.method + (times > 1 ? " #" + std::to_string(i + 1) : ""));
      std::string failure;
      // Follows the player as soon as the first authentication has told the uid; until then calls
      // are sealed for "0".
      uid = player.uid.empty() ? "0" : player.uid;
      json reply = Run([&](auto ok, auto fail) { net->Send(step.send(*net, player), ok, fail); }, failure);
      ASSERT_EQ(failure, "");
      // Checked before get<int>, which would throw on a reply whose code is text or missing.
      ASSERT_TRUE(reply["code"].is_number_integer()) << reply.dump();
      ASSERT_EQ(reply["code"].get<int>(), step.code) << reply.dump();
      ASSERT_TRUE(reply.contains("data")) << "every reply carries \"data\": " << reply.dump();
      if (step.code != 1) {
        ASSERT_TRUE(reply["message"].is_string()) << reply.dump();
        EXPECT_FALSE(reply["message"].get<std::string>().empty()) << "a refusal says why";
      }
      // A refusal's "data" is an object; a success's has every member the game reads.
      std::string problems =
          DataProblems(reply["data"], step.code == 1 ? step.endpoint.data : std::span<const protocol::Member>());
      ASSERT_EQ(problems, "") << reply.dump();
      if (step.code == 1) answered.insert(&step.endpoint);
      if (step.learn) step.learn(player, reply["data"]);
      // An ASSERT inside a learn function only returns from that function. Without this check the
      // play would go on with a half-filled Player and report misleading failures.
      if (HasFatalFailure()) return;
      // Later calls of the play carry the session of the last authentication.
      if (reply["data"].contains("token") && reply["data"]["token"].is_string()) {
        token = reply["data"]["token"].get<std::string>();
      }
    }
  }

  // Each endpoint of the protocol was reached by its method, and answered with success under
  // its own path.
  std::string metrics = Metrics();
  // Goes through the protocol's own list, so an endpoint added there without a successful step
  // here makes the test fail.
  for (const protocol::Endpoint* e : protocol::kEndpoints) {
    EXPECT_TRUE(answered.count(e)) << e->name << " has no step that succeeds";
    // Asks the server's own counters, which shows that the request went to this endpoint's path.
    // The code label separates successes from refusals.
    std::string line = "pq_requests_total{path=\"" + std::string(e->path) + "\",status=\"200\",code=\"1\"}";
    EXPECT_NE(metrics.find(line), std::string::npos) << e->path << " was never answered with success";
  }
  // The message is evaluated only when the expectation fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---------------------------------------------------------------- refusals that keep "data"

TEST_P(NetManagerServerTest, RefusalsTheGameReadsStillCarryData) {
  Player p;
  p.device = "\"netmanager-suspended\"";
  // Authentication comes before the suspension, so the player exists in the store and the calls
  // below carry a session that was granted normally.
  json auth = Authenticate(p.device);
  ASSERT_TRUE(auth.contains("userInfo"));
  p.uid = auth["userInfo"]["uid"].get<std::string>();
  uid = p.uid;
  std::string error;
  ASSERT_TRUE(pqserver::GameServer::SetSuspended(server->Runner().GetStore(), p.uid, true, error)) << error;

  // A refused spin still tells the spins of today.
  static constexpr protocol::Member kSpinsToday[] = {protocol::LuckyDrawRewardData::todayNum};
  struct Case {
    std::string method;
    Send send;
    std::span<const protocol::Member> data;  // what a refusal's "data" holds besides being an object
  };
  std::vector<Case> cases = {
      {"GetTaskInfo", [&](auto ok, auto fail) { net->Send(net->Call(protocol::GetTaskInfo), ok, fail); },
       protocol::kGetTaskInfo.data},
      {"GetActivationInfo",
       [&](auto ok, auto fail) { net->Send(net->Call(protocol::GetActivationInfo), ok, fail); },
       {}},
      {"GetLuckyDrawReward",
       [&](auto ok, auto fail) {
         net->Send(net->Call(protocol::GetLuckyDrawReward, pq::RspLuckyDrawStart{0}), ok, fail);
       },
       kSpinsToday},
  };
  for (const Case& c : cases) {
    std::string failure;
    json reply = Run(c.send, failure);
    ASSERT_EQ(failure, "") << c.method;
    // The default of 1 makes a reply without a code fail, where a default of 0 would let it pass
    // as a refusal.
    EXPECT_EQ(reply.value("code", 1), 0) << c.method << ": " << reply.dump();
    EXPECT_FALSE(reply.value("message", "").empty()) << c.method;
    ASSERT_TRUE(reply.contains("data")) << c.method << ": " << reply.dump();
    EXPECT_EQ(DataProblems(reply["data"], c.data), "") << c.method << ": " << reply.dump();
  }
  // Authentication still answers, so that the game can say why it stops.
  json again = Authenticate(p.device);
  // A suspended player has status 2. The default of -1 keeps a missing status from matching.
  EXPECT_EQ(AsInt(again["userInfo"].value("status", json(-1))), 2);
}

// ---------------------------------------------------------------- reads beside a write

TEST_P(NetManagerServerTest, ReadsAreAnsweredWhileAWriteIsInProgress) {
  // Done before the writer starts, because a new device has to be stored as a player and that is
  // itself a write.
  json auth = Authenticate("\"netmanager-reader\"");
  ASSERT_TRUE(auth.contains("userInfo"));
  // Another request's write transaction, held open (on SQLite it holds the database's write
  // lock) until the reads below have been answered, or 3 s at most.
  std::atomic<bool> holding{false}, readsDone{false}, released{false};
  std::thread writer([&] {
    server->Runner().GetStore().Transact([&](pqserver::StoreTransaction& tx) {
      // Comes before the flag is raised, so the transaction has already worked on the store when
      // the test begins its reads.
      tx.NextUid();
      holding = true;
      auto start = Clock::now();
      while (!readsDone && std::chrono::duration<double>(Clock::now() - start).count() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    // Set after Transact has returned, so it marks the end of the transaction and not merely the
    // end of the waiting loop.
    released = true;
  });
  auto start = Clock::now();
  while (!holding && std::chrono::duration<double>(Clock::now() - start).count() < 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(holding);

  // Reads of a player with full lives change nothing, so they need no write lock.
  struct Case {
    const char* method;
    Send send;
  };
  std::vector<Case> reads = {
      {"GetLuckyInfo", [&](auto ok, auto fail) { net->Send(net->Call(protocol::GetLuckyInfo), ok, fail); }},
      {"UpdateLife", [&](auto ok, auto fail) { net->Send(net->Call(protocol::UpdateLife), ok, fail); }},
      {"GetPropsNum", [&](auto ok, auto fail) { net->Send(net->Call(protocol::GetPropsNum), ok, fail); }},
  };
  for (const Case& c : reads) {
    std::string failure;
    json reply = Run(c.send, failure);
    EXPECT_EQ(failure, "") << c.method;
    EXPECT_EQ(reply.value("code", -1), 1) << c.method << ": " << reply.dump();
    // What the test turns on. A read blocked by the writer would still be answered after the 3 s,
    // with no failure and code 1, but by then released would be true.
    EXPECT_FALSE(released) << c.method << " waited for the write to end";
  }
  // Has to come before the join, which would otherwise wait until the writer's 3 s are over.
  readsDone = true;
  writer.join();
}

// ---------------------------------------------------------------- retries pay once

TEST_P(NetManagerServerTest, AReportSentTwiceInTurnOrAtOncePaysOnce) {
  struct Report {
    std::string name;
    // Readies the report for the player; returns the call the game would make, as often as
    // it is retried.
    std::function<Send(const std::string& uid)> prepare;
    int levels;  // levels the report passes
  };
  std::vector<Report> reports = {
      {"level finish",
       [this](const std::string& uid) -> Send {
         std::string failure;
         // The level must be started first, since its reply gives the number that identifies the
         // play in the finish report.
         json start =
             Run([&](auto ok, auto fail) { net->Send(net->Call(protocol::StartGame, {1}), ok, fail); }, failure);
         EXPECT_EQ(start.value("code", -1), 1) << failure << start.dump();
         pq::ReqGameFinishData report{1, uid + "#" + std::to_string(AsInt(start["data"].value("num", json(0)))), 2};
         // The report is captured by value, so each time the returned function runs it sends the
         // same id. That is what makes the second sending a retry and not a new play.
         return
             [this, report](auto ok, auto fail) { net->Send(net->Call(protocol::GetRewardByStar, report), ok, fail); };
       },
       1},
      {"chest opening",
       [this](const std::string& uid) -> Send {
         std::string failure;
         json cooling =
             Run([&](auto ok, auto fail) { net->Send(net->Call(protocol::GetBoxCoolingTime), ok, fail); }, failure);
         EXPECT_EQ(cooling.value("code", -1), 1) << failure << cooling.dump();
         // A number read fresh from the server, because each case plays a new player whose chest
         // has not been opened yet.
         pq::ReqGetBoxReward open{uid + "#" + std::to_string(AsInt(cooling["data"].value("openNum", json(0))))};
         return [this, open](auto ok, auto fail) { net->Send(net->Call(protocol::GetBoxReward, open), ok, fail); };
       },
       0},
  };

  for (const Report& r : reports) {
    for (bool atOnce : {false, true}) {
      std::string name = r.name + (atOnce ? ", twice at once" : ", sent again");
      SCOPED_TRACE(name);
      // A fresh player for each case, so that every report is payable.
      std::string device = "\"netmanager-retry-" + std::to_string(&r - reports.data()) + (atOnce ? "-b" : "-a") + "\"";
      // The balance before the report. The four cases use the devices 0-a, 0-b, 1-a and 1-b, and
      // each of these calls also switches the token to the new player.
      json before = Authenticate(device)["userInfo"];
      ASSERT_TRUE(before.is_object());
      // Must be set before prepare, which already sends a call of its own for this player.
      uid = before["uid"].get<std::string>();
      // Called once for each case. Calling it again would fetch a new number, and the second
      // report would no longer repeat the first.
      Send once = r.prepare(uid);

      std::vector<Arrival> replies;
      if (atOnce) {
        replies = RunTogether({once, once});
      } else {
        // Waits for the first reply before sending again, so the repeat meets a report that is
        // already settled. In the other branch both are on their way before the first frame runs.
        replies = RunTogether({once});
        std::vector<Arrival> retry = RunTogether({once});
        replies.push_back(retry[0]);
      }
      ASSERT_EQ(replies.size(), 2u);
      for (const Arrival& a : replies) ASSERT_TRUE(a.done && !a.failed) << a.text;
      json first = json::parse(replies[0].text, nullptr, false);
      ASSERT_EQ(first.value("code", -1), 1) << replies[0].text;
      // Compares the whole text and not just the code, so the repeat shows the same reward and
      // totals as the first reply.
      EXPECT_EQ(replies[1].text, replies[0].text) << "the repeat is answered as the first";

      long long reward = AsInt(first["data"]["reward"]);
      EXPECT_GT(reward, 0);
      json after = Authenticate(device)["userInfo"];
      // Read from the server by a new authentication. A second payment would show as twice the
      // reward, even if both replies looked the same.
      EXPECT_EQ(AsInt(after["goldNum"]), AsInt(before["goldNum"]) + reward) << "paid once";
      // The reply may leave out diamondNum, which then counts as 0, so the diamonds are expected
      // not to change.
      EXPECT_EQ(AsInt(after["diamondNum"]) - AsInt(before["diamondNum"]),
                AsInt(first["data"].value("diamondNum", json(0))));
      EXPECT_EQ(AsInt(after["passLevel"]), AsInt(before["passLevel"]) + r.levels);
    }
  }
  // Two reports, each repeated in two ways, make 4, and the server is new for this test, so the
  // count starts from nothing. The line break in the searched text keeps 40 or 41 from matching.
  EXPECT_NE(Metrics().find("pq_replayed_replies_total 4\n"), std::string::npos)
      << "each case's repeat was answered from the stored reply";
}

// The value selects the backend in SetUp and also ends the test's name, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, NetManagerServerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
