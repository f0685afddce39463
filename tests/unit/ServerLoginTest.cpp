// Account login with a Google identity token: the RS256 check against configured issuer keys
// (signature, issuer, audience, expiry), and the server's binding of accounts to players,
// including a second device that signs in to an account already bound elsewhere, and the
// wallet ledger rows a login writes. Tokens are made and signed here with a test key.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

#include "server/GameServer.h"
#include "server/IdTokenVerifier.h"
#include "server/WalletLedger.h"
#include "server/http/HttpServer.h"
#include "server/store/SqliteConnection.h"
#include "tests/unit/PostgresCluster.h"
#include "tests/unit/ServerTestClient.h"
#include "tests/unit/TestIssuer.h"

namespace {

using nlohmann::json;

using pqtest::Base64Url;
using pqtest::TestIssuer;

// Claims() puts these two values into tokens and SignIn() configures the same two, so a token
// passes unless a test changes one side.
constexpr const char* kIssuer = "https://accounts.google.com";
constexpr const char* kAudience = "pebblequest-client-id";

std::int64_t Now() { return std::int64_t(std::time(nullptr)); }

json Claims(const std::string& subject, std::int64_t now = Now()) {
  return {{"iss", kIssuer}, {"aud", kAudience}, {"sub", subject},   {"email", subject + "@example.com"},
          {"name", "Ann"},  {"iat", now - 10},  {"exp", now + 3600}};
}

class ServerLoginTest : public ::testing::Test {
 protected:
  // gtest runs this once per test suite, and again for the derived ServerLoginBackendTest, which
  // shares the same static pointers. They are assigned anew there, after the first suite's
  // teardown has deleted the earlier issuers.
  static void SetUpTestSuite() {
    issuer = new TestIssuer("key-1");
    impostor = new TestIssuer("key-1");  // same key id, different key
  }
  static void TearDownTestSuite() {
    delete issuer;
    delete impostor;
  }

  // Writes the key set of `issuer` alone into the scratch directory. The impostor's key is not in
  // it, so a token from the impostor names a key id that is found but carries a signature that
  // does not fit.
  pqserver::GoogleSignInConfig SignIn() {
    pqtest::WriteBytes(dir / "jwks.json", issuer->Jwks());
    pqserver::GoogleSignInConfig c;
    c.issuers = {kIssuer, "accounts.google.com"};
    c.audience = kAudience;
    c.jwksFile = dir / "jwks.json";
    return c;
  }

  static TestIssuer* issuer;
  static TestIssuer* impostor;
  pqtest::ScratchDir dir;
};

TestIssuer* ServerLoginTest::issuer = nullptr;
TestIssuer* ServerLoginTest::impostor = nullptr;

TEST_F(ServerLoginTest, TheVerifierAcceptsOnlyTokensOfTheConfiguredIssuerAndAudienceInTime) {
  std::string error;
  auto verifier = pqserver::IdTokenVerifier::Create(SignIn(), error);
  ASSERT_TRUE(verifier) << error;
  ASSERT_TRUE(verifier->Enabled());
  // One `now` serves both for building the tokens and for Verify(), so the time cases do not
  // depend on how long the test runs.
  std::int64_t now = Now();
  std::string good = issuer->Sign(Claims("sub-1", now));
  // A token is header.claims.signature. The swapped-claims case keeps everything up to and
  // including this first dot, puts other claims in the middle and appends the part from the last
  // dot on, so the old signature covers different claims.
  std::size_t dot = good.find('.');

  struct Case {
    std::string name;
    std::string token;
    bool accepted;
  };
  // Starts from a fresh set of valid claims for each case and applies one change, so a refusal can
  // be put down to that change alone.
  auto claims = [&](auto change) {
    json c = Claims("sub-1", now);
    change(c);
    return c;
  };
  // The expiry rows bracket the leeway: a token 30 seconds past its expiry is still accepted, one
  // 3600 seconds past it is not. The rows with an explicit header are signed by the real issuer,
  // so what is refused there is the algorithm or the key id named in the header.
  std::vector<Case> cases = {
      {"valid", good, true},
      {"the issuer's other spelling", issuer->Sign(claims([](json& c) { c["iss"] = "accounts.google.com"; })), true},
      {"audience among several", issuer->Sign(claims([](json& c) {
         // A token's audience may be one string or an array of them; one match in the array is
         // enough.
         c["aud"] = {"other", kAudience};
       })),
       true},
      {"expired within the leeway", issuer->Sign(claims([&](json& c) { c["exp"] = now - 30; })), true},
      {"wrong issuer", issuer->Sign(claims([](json& c) { c["iss"] = "https://evil.example"; })), false},
      {"wrong audience", issuer->Sign(claims([](json& c) { c["aud"] = "someone-else"; })), false},
      {"no audience", issuer->Sign(claims([](json& c) { c.erase("aud"); })), false},
      {"expired", issuer->Sign(claims([&](json& c) { c["exp"] = now - 3600; })), false},
      {"no expiry", issuer->Sign(claims([](json& c) { c.erase("exp"); })), false},
      {"not valid yet", issuer->Sign(claims([&](json& c) { c["nbf"] = now + 3600; })), false},
      {"no subject", issuer->Sign(claims([](json& c) { c.erase("sub"); })), false},
      {"signed by another key", impostor->Sign(Claims("sub-1", now)), false},
      {"claims swapped after signing",
       good.substr(0, dot + 1) + Base64Url(Claims("sub-2", now).dump()) + good.substr(good.rfind('.')), false},
      {"unsigned", Base64Url(R"({"alg":"none"})") + "." + Base64Url(Claims("sub-1", now).dump()) + ".", false},
      {"HMAC algorithm", issuer->Sign(Claims("sub-1", now), {{"alg", "HS256"}, {"kid", "key-1"}}), false},
      {"unknown key id", issuer->Sign(Claims("sub-1", now), {{"alg", "RS256"}, {"kid", "key-9"}}), false},
      {"two parts", good.substr(0, good.rfind('.')), false},
      {"garbage", "not a token", false},
      {"empty", "", false},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the name and
  // the verifier's own error tell which one failed and why.
  for (const Case& c : cases) {
    pqserver::IdTokenCheck check = verifier->Verify(c.token, now);
    EXPECT_EQ(check.claims.has_value(), c.accepted) << c.name << ": " << check.error;
  }
  auto accepted = verifier->Verify(good, now);
  ASSERT_TRUE(accepted.claims);
  EXPECT_EQ(accepted.claims->subject, "sub-1");
  EXPECT_EQ(accepted.claims->email, "sub-1@example.com");

  // The same key given as PEM in the settings works as well.
  pqserver::GoogleSignInConfig pem = SignIn();
  // With the key file cleared, the PEM is the only source of keys, so success below cannot come
  // from the JWKS. The key is filed under "key-1", the id the issuer was created with.
  pem.jwksFile.clear();
  pem.pemKeys = {{"key-1", issuer->PublicPem()}};
  auto fromPem = pqserver::IdTokenVerifier::Create(pem, error);
  ASSERT_TRUE(fromPem) << error;
  EXPECT_TRUE(fromPem->Verify(good, now).claims.has_value());

  // Unusable key settings are refused when the server starts, not at the first login.
  pqserver::GoogleSignInConfig broken = pem;
  // The PEM frame is in order but its content is no public key, and Create() returns null for it.
  broken.pemKeys = {{"key-1", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"}};
  EXPECT_FALSE(pqserver::IdTokenVerifier::Create(broken, error));
  pqserver::GoogleSignInConfig keyless = pem;
  // Issuers and audience are still set here but no key is left to check with, which also makes
  // Create() fail. Entirely empty settings, below, are a different case: they give a verifier that
  // exists, reports itself disabled and refuses even a good token.
  keyless.pemKeys.clear();
  EXPECT_FALSE(pqserver::IdTokenVerifier::Create(keyless, error));

  auto disabled = pqserver::IdTokenVerifier::Create({}, error);
  ASSERT_TRUE(disabled);
  EXPECT_FALSE(disabled->Enabled());
  EXPECT_FALSE(disabled->Verify(good, now).claims);
}

// The account and the token are separate arguments so that a test can make them disagree, such as
// account "sub-2" with a token for "sub-3".
json LoginBody(const std::string& device, const std::string& account, const std::string& idToken) {
  return {{"device", device}, {"account", account}, {"accountType", 2},  {"avatar", "https://pics.example/a.png"},
          {"name", "Ann"},    {"mail", nullptr},    {"idToken", idToken}};
}

// A status of -1 means that the reply carried none. The tests below expect 0 for a guest, 1 once
// an account is bound and 2 for a suspended player.
struct Player {
  std::string uid, token;
  int status = -1;
};

// Authenticating a known device again returns the player it now belongs to, so the tests also use
// this to see whether a login moved a device. The defaults cover missing fields only: if userInfo
// is not an object, value() throws.
Player Auth(const pqtest::GameClient& client, const std::string& device) {
  json data = client.AuthDevice(device)["data"];
  return {data["userInfo"].value("uid", ""), data.value("token", ""), data["userInfo"].value("status", -1)};
}

// The request runs in the session of `p`, while the body names a device and an account of its own.
// Nothing here makes them agree, which the backend tests use to name a device that is not the
// caller's.
json Login(const pqtest::GameClient& client, const Player& p, const json& body) {
  return client.Post("/levelGame/user/login", body.dump(), p.uid, p.token, true).Json();
}

// A pretend issuer's web site on loopback: its discovery document and the key set it
// publishes now, counting how often the keys are fetched.
class IssuerSite {
 public:
  // Port 0 lets the system pick a free port, so `url` is known only after Bind(). It has to be set
  // before Start(), because the handler reads it for the discovery document. EXPECT is used
  // because ASSERT cannot return from a constructor.
  IssuerSite() {
    std::string error;
    EXPECT_TRUE(http.Bind("127.0.0.1", 0, error)) << error;
    url = "http://" + http.BoundAddress();
    http.Start([this](const pqserver::HttpRequest& r) {
      pqserver::HttpResponse out;
      if (r.path == "/.well-known/openid-configuration") {
        out.body = json{{"issuer", url}, {"jwks_uri", url + "/keys"}}.dump();
      } else if (r.path == "/keys") {
        // Only requests for the key set are counted, not those for the discovery document. The
        // counter is atomic and the key set locked because the handler runs on the server's
        // threads while the test reads the one and replaces the other.
        ++fetches;
        std::lock_guard lock(mutex);
        out.body = jwks;
      } else {
        out.status = 404;
      }
      return out;
    });
  }
  // Replaces the whole key set, so a key published earlier is no longer offered.
  void Publish(const TestIssuer& key) {
    std::lock_guard lock(mutex);
    jwks = key.Jwks();
  }
  json Claims(const std::string& subject) const {
    // The `::` is needed: inside this class a plain Claims would find the member function, not the
    // helper that builds the claims.
    json c = ::Claims(subject);
    c["iss"] = url;
    return c;
  }

  std::string url;
  std::atomic<int> fetches{0};

 private:
  std::mutex mutex;
  std::string jwks = R"({"keys": []})";
  static pqserver::HttpServerOptions Small() {
    pqserver::HttpServerOptions o;
    o.ioThreads = 1;
    o.workers = 1;
    return o;
  }
  // Declared last, so it is constructed after, and destroyed before, the url, counter, mutex and
  // key set that its handler uses.
  pqserver::HttpServer http{Small()};
};

TEST_F(ServerLoginTest, KeysFromTheIssuerAreFetchedAtTheStartAndAgainForAnUnknownKeyIdAtMostOncePerInterval) {
  IssuerSite site;
  site.Publish(*issuer);
  pqserver::GoogleSignInConfig config;
  // The second issuer is accepted by the settings but is not the site that published the key. The
  // token below that claims it is therefore refused for where its key came from, not for an
  // unknown issuer.
  config.issuers = {site.url, "accounts.google.com"};
  config.audience = kAudience;
  config.keysFromIssuers = true;
  config.keyRefetchSeconds = 1;
  std::string error;
  auto verifier = pqserver::IdTokenVerifier::Create(config, error);
  ASSERT_TRUE(verifier) << error;
  // No token has been verified yet, so this one fetch was made by Create() itself.
  EXPECT_EQ(site.fetches, 1) << "fetched at the start";
  EXPECT_EQ(verifier->KeyCount(), 1u);
  EXPECT_TRUE(verifier->Verify(issuer->Sign(site.Claims("sub-1")), Now()).claims.has_value());
  // A key fetched from the site vouches for the site's tokens only.
  json elsewhere = site.Claims("sub-1");
  elsewhere["iss"] = "accounts.google.com";
  EXPECT_FALSE(verifier->Verify(issuer->Sign(elsewhere), Now()).claims);
  EXPECT_EQ(site.fetches, 1) << "a known key id fetches nothing";

  // The site rolls its key: the new key id is fetched once the interval has passed.
  TestIssuer rolled("key-2");
  site.Publish(rolled);
  // Longer than the one-second refetch interval set above; without the wait the unknown id "key-2"
  // would be refused without asking the site.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto fresh = verifier->Verify(rolled.Sign(site.Claims("sub-2")), Now());
  EXPECT_TRUE(fresh.claims.has_value()) << fresh.error;
  EXPECT_EQ(site.fetches, 2);
  // A fetch replaces the known keys instead of adding to them. "key-1" is now an unknown id as
  // well, and as the interval has just begun again, it triggers no fetch.
  EXPECT_FALSE(verifier->Verify(issuer->Sign(site.Claims("sub-1")), Now()).claims) << "the old key is gone";

  // Made-up key ids cannot make the server hammer the issuer.
  for (int i = 0; i < 5; ++i) {
    // The ids run from "key-9" to "key-13", a new one each time, so remembering a single refused
    // id would not be enough to keep the count at 2. The loop and the check after it must finish
    // within a second of the last fetch.
    std::string forged =
        impostor->Sign(site.Claims("sub-3"), {{"alg", "RS256"}, {"kid", "key-" + std::to_string(9 + i)}});
    EXPECT_FALSE(verifier->Verify(forged, Now()).claims);
  }
  EXPECT_EQ(site.fetches, 2) << "within the interval nothing more is fetched";

  // An issuer that is not there at the start leaves the server up, refusing its tokens.
  pqserver::GoogleSignInConfig down = config;
  // Relies on nothing listening on this loopback port. Unlike an unusable PEM, a failed fetch does
  // not make Create() fail: the verifier exists with no keys, and a token that names the
  // configured issuer is still refused.
  down.issuers = {"http://127.0.0.1:9"};
  auto waiting = pqserver::IdTokenVerifier::Create(down, error);
  ASSERT_TRUE(waiting) << error;
  EXPECT_EQ(waiting->KeyCount(), 0u);
  json claims = ::Claims("sub-1");
  claims["iss"] = "http://127.0.0.1:9";
  EXPECT_FALSE(waiting->Verify(issuer->Sign(claims), Now()).claims);
}

TEST_F(ServerLoginTest, ALoginBindsTheAccountAndASecondDeviceJoinsThatPlayer) {
  pqtest::TestServer server("sqlite", [&](pqserver::ServerConfig& c) { c.google = SignIn(); });
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();

  // The inner quotes are part of the device string, so later calls must repeat them to name the
  // same device.
  Player a = Auth(client, "\"device-a\"");
  json bound = Login(client, a, LoginBody("\"device-a\"", "sub-1", issuer->Sign(Claims("sub-1"))));
  ASSERT_EQ(bound.value("code", -1), 1) << bound.dump();
  // The account was not bound before, so it is bound to the guest who signs in: the player id and
  // the session token both stay the same.
  EXPECT_EQ(bound["data"]["userInfo"]["uid"], a.uid);
  EXPECT_EQ(bound["data"]["userInfo"]["status"], 1);
  EXPECT_EQ(bound["data"]["userInfo"]["userName"], "Ann");
  EXPECT_EQ(bound["data"]["userInfo"]["token"], a.token);
  EXPECT_EQ(Auth(client, "\"device-a\"").status, 1);

  // Another device, a guest of its own at first, signs in to the same account.
  Player b = Auth(client, "\"device-b\"");
  // If both devices had the same player from the start, the join below would prove nothing.
  ASSERT_NE(b.uid, a.uid);
  json joined = Login(client, b, LoginBody("\"device-b\"", "sub-1", issuer->Sign(Claims("sub-1"))));
  ASSERT_EQ(joined.value("code", -1), 1) << joined.dump();
  EXPECT_EQ(joined["data"]["userInfo"]["uid"], a.uid);
  // The second device leaves its guest for the account's player, so it needs a new session; its
  // old token belongs to the guest. The activation request then shows that the new token really
  // works.
  std::string token = joined["data"]["userInfo"].value("token", "");
  EXPECT_FALSE(token.empty());
  EXPECT_NE(token, b.token);
  json activation = client.Get("/levelGame/user/activationInfo", token).Json();
  EXPECT_EQ(activation["data"]["currentIsLogin"], true) << activation.dump();
  Player again = Auth(client, "\"device-b\"");
  EXPECT_EQ(again.uid, a.uid);
  EXPECT_EQ(again.status, 1);

  // Refused sign-ins change nothing.
  Player c = Auth(client, "\"device-c\"");
  std::int64_t now = Now();
  json late = Claims("sub-3", now);
  late["exp"] = now - 3600;
  json stranger = Claims("sub-3", now);
  stranger["aud"] = "someone-else";
  // Each body fails for a different reason: an expired token, a foreign audience, a foreign key,
  // an account that is not the token's subject, and no token at all.
  for (const json& body :
       {LoginBody("\"device-c\"", "sub-3", issuer->Sign(late)),
        LoginBody("\"device-c\"", "sub-3", issuer->Sign(stranger)),
        LoginBody("\"device-c\"", "sub-3", impostor->Sign(Claims("sub-3"))),
        LoginBody("\"device-c\"", "sub-2", issuer->Sign(Claims("sub-3"))), LoginBody("\"device-c\"", "sub-3", "")}) {
    json reply = Login(client, c, body);
    // The default is 1, the success code, so a reply without a code fails this check too. Checks
    // that expect success default to -1 for the same reason.
    EXPECT_NE(reply.value("code", 1), 1) << body.dump();
    EXPECT_FALSE(reply.value("message", "").empty());
  }
  json unbound = client.Get("/levelGame/user/activationInfo", c.token).Json();
  EXPECT_EQ(unbound["data"]["currentIsLogin"], false);
  EXPECT_EQ(Auth(client, "\"device-c\"").uid, c.uid);
}

TEST_F(ServerLoginTest, WithoutAConfiguredIssuerLoginIsRefusedWithAMessage) {
  pqtest::TestServer server;
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();
  Player a = Auth(client, "\"device-a\"");
  // The token itself is valid; the login is refused only because this server was started without
  // sign-in settings.
  json reply = Login(client, a, LoginBody("\"device-a\"", "sub-1", issuer->Sign(Claims("sub-1"))));
  EXPECT_NE(reply.value("code", 1), 1);
  EXPECT_FALSE(reply.value("message", "").empty());
  EXPECT_EQ(Auth(client, "\"device-a\"").status, 0);
}

// A login refreshes the player it signs in as, lives recovered with time included: both kinds
// of login write that change to the wallet ledger, so the audit stays clean.
TEST_F(ServerLoginTest, LivesRecoveredAtEitherKindOfLoginAreLedgered) {
  const std::filesystem::path rulesFile = dir / "rules.json";
  pqtest::WriteBytes(rulesFile, R"({"lives": {"recoverySeconds": 1}})");
  pqtest::TestServer server("sqlite", [&](pqserver::ServerConfig& c) {
    c.google = SignIn();
    c.rulesFile = rulesFile;
  });
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();
  pqserver::SqliteConnection db(server.Dir().Path() / "data" / "pebblequest.sqlite3");
  // Reads through a connection of its own beside the running server. Each call uses a short
  // transaction, so it sees the rows committed up to that moment and leaves none open while the
  // server writes.
  auto loginRows = [&](const std::string& uid) {
    db.Begin();
    auto rows = db.Exec("SELECT lives FROM wallet_ledger WHERE uid = $1 AND endpoint = 'BindingLogin'", {uid}).rows;
    db.Commit();
    return rows;
  };

  Player a = Auth(client, "\"device-a\"");
  // Starting a level spends lives. With full lives nothing would recover, and the login would have
  // no change to record.
  json start = client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", a.uid, a.token).Json();
  ASSERT_EQ(start.value("code", -1), 1) << start.dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  json bound = Login(client, a, LoginBody("\"device-a\"", "sub-1", issuer->Sign(Claims("sub-1"))));
  ASSERT_EQ(bound.value("code", -1), 1) << bound.dump();
  ASSERT_EQ(loginRows(a.uid).size(), 1u) << "binding the account";
  // The row holds the change, not the balance, so recovered lives show as a positive number.
  EXPECT_GT(std::stoi(*loginRows(a.uid)[0][0]), 0);

  Player b = Auth(client, "\"device-b\"");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  json joined = Login(client, b, LoginBody("\"device-b\"", "sub-1", issuer->Sign(Claims("sub-1"))));
  ASSERT_EQ(joined.value("code", -1), 1) << joined.dump();
  // The new row belongs to the account's player, not to the guest the device had before. It
  // depends on that player's lives still being below full after the first recovery.
  EXPECT_EQ(loginRows(a.uid).size(), 2u) << "a second device joining the account's player";

  pqserver::RulesLoad rules = pqserver::LoadRules(rulesFile);
  ASSERT_TRUE(rules.rules) << rules.error;
  std::string error;
  auto store = pqserver::Store::Open("sqlite", server.Dir().Path() / "data", 1, error);
  ASSERT_TRUE(store) << error;
  pqserver::AuditResult audit = pqserver::WalletLedger::Audit(*store, *rules.rules);
  // The guest that the second device left behind still exists and is audited as well, hence two
  // players.
  EXPECT_EQ(audit.players, 2);
  EXPECT_TRUE(audit.findings.empty());
}

// The same login rules on each storage backend.
class ServerLoginBackendTest : public ServerLoginTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // The database setting for the test's backend; empty after a skip or a failure.
  std::string Database() {
    if (GetParam() == "sqlite") return "sqlite";
    cluster = std::make_unique<pqtest::PostgresCluster>();
    // GTEST_SKIP returns from the function it stands in and cannot return a value, so the helper
    // gives back an empty string and each test does the skipping.
    if (cluster->BinariesMissing()) return {};
    EXPECT_TRUE(cluster->Available()) << cluster->Problem();
    return cluster->Available() ? cluster->NewDatabase("login") : std::string();
  }
  // Stays null for SQLite, so tests check it before use. As a fixture member it outlives the
  // server that a test creates as a local variable.
  std::unique_ptr<pqtest::PostgresCluster> cluster;
};

TEST_P(ServerLoginBackendTest, OnlyTheCallersOwnDeviceMovesToTheAccountsPlayer) {
  std::string db = Database();
  // This has to come before the check for an empty name, since missing binaries also give an empty
  // name and would then count as a failure.
  if (cluster && cluster->BinariesMissing()) GTEST_SKIP() << cluster->Problem();
  ASSERT_FALSE(db.empty());
  pqtest::TestServer server(db, [&](pqserver::ServerConfig& c) { c.google = SignIn(); });
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();

  Player owner = Auth(client, "\"device-a\"");
  ASSERT_EQ(Login(client, owner, LoginBody("\"device-a\"", "sub-1", issuer->Sign(Claims("sub-1")))).value("code", -1),
            1);
  Player victim = Auth(client, "\"device-v\"");
  Player caller = Auth(client, "\"device-m\"");

  // Signing in to the bound account while naming another player's device, or a device nobody
  // has used yet, is refused, and both devices stay where they were.
  for (const char* device : {"\"device-v\"", "\"device-new\"", "", "\"device-a\""}) {
    // Each attempt carries a valid token for the account, so the device named in the body is all
    // that decides the outcome.
    json reply = Login(client, caller, LoginBody(device, "sub-1", issuer->Sign(Claims("sub-1"))));
    if (std::string_view(device) == "\"device-a\"") {
      // The account's own device already plays as the account's player: nothing is taken.
      EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
      continue;
    }
    EXPECT_EQ(reply.value("code", -1), 0) << device << ": " << reply.dump();
    EXPECT_FALSE(reply.value("message", "").empty());
  }
  EXPECT_EQ(Auth(client, "\"device-v\"").uid, victim.uid);
  // This is the first time the device authenticates. Had the refused login tied it to the account,
  // it would come back as the owner's player instead of a new one.
  Player fresh = Auth(client, "\"device-new\"");
  EXPECT_NE(fresh.uid, owner.uid);
  // Naming the account's own device succeeded above, yet that must not have moved the caller's
  // device along with it.
  EXPECT_EQ(Auth(client, "\"device-m\"").uid, caller.uid);

  // The caller's own device moves as before.
  json moved = Login(client, caller, LoginBody("\"device-m\"", "sub-1", issuer->Sign(Claims("sub-1"))));
  ASSERT_EQ(moved.value("code", -1), 1) << moved.dump();
  EXPECT_EQ(moved["data"]["userInfo"]["uid"], owner.uid);
  EXPECT_EQ(Auth(client, "\"device-m\"").uid, owner.uid);
}

TEST_P(ServerLoginBackendTest, ASuspendedPlayerCannotMoveToTheAccountsPlayer) {
  std::string db = Database();
  if (cluster && cluster->BinariesMissing()) GTEST_SKIP() << cluster->Problem();
  ASSERT_FALSE(db.empty());
  pqtest::TestServer server(db, [&](pqserver::ServerConfig& c) { c.google = SignIn(); });
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();

  Player owner = Auth(client, "\"device-a\"");
  ASSERT_EQ(Login(client, owner, LoginBody("\"device-a\"", "sub-1", issuer->Sign(Claims("sub-1")))).value("code", -1),
            1);
  Player suspended = Auth(client, "\"device-s\"");
  std::string error;
  // Suspended only after authenticating, so the player already holds a session token when the
  // login is tried.
  ASSERT_TRUE(pqserver::GameServer::SetSuspended(server.Runner().GetStore(), suspended.uid, true, error)) << error;

  json reply = Login(client, suspended, LoginBody("\"device-s\"", "sub-1", issuer->Sign(Claims("sub-1"))));
  EXPECT_EQ(reply.value("code", -1), 0) << reply.dump();
  // Other refusals also answer with code 0, so the message is what ties this one to the
  // suspension. It is compared with the server's own rules rather than a copied text.
  EXPECT_EQ(reply.value("message", ""), server.Runner().GetEconomy().rules().messages.suspended);
  EXPECT_TRUE(reply["data"].is_object());
  // Reading a missing key here yields null, so the check passes whether userInfo is null or left
  // out.
  EXPECT_TRUE(reply["data"]["userInfo"].is_null()) << "no session of the account's player is handed out";
  Player still = Auth(client, "\"device-s\"");
  EXPECT_EQ(still.uid, suspended.uid);
  EXPECT_EQ(still.status, 2);
}

// Runs each of the two tests above once per backend; the PostgreSQL runs are skipped where its
// binaries are missing.
INSTANTIATE_TEST_SUITE_P(Backends, ServerLoginBackendTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
