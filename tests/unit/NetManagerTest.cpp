// The game server client inside the engine, against a scripted loopback server: envelopes are
// opened with the server's own code to check each endpoint's body, headers and their order are
// read off the wire, and the outcomes of failed POST and GET requests, image retries and the
// life of requests are driven frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "framework/JsonManager.h"
#include "net/NetManager.h"
#include "net/RSA.h"
#include "net/Requests.h"
#include "net/SafetyManager.h"
#include "server/Envelope.h"
#include "tests/unit/FakeHttpServer.h"

namespace {

using engine::GameObject;
using pq::CallResult;
using pq::NetManager;
namespace protocol = pq::protocol;
using pqtest::FakeHttpServer;
using pqtest::FakeReply;
using pqtest::FakeRequest;
using Clock = std::chrono::steady_clock;

const std::string kPackage = "com.pebblequest.game";

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reverses form encoding ("+" and %XX), written here apart from the client's encoder.
std::string FormValue(const std::string& body, const std::string& name) {
  std::string prefix = name + "=";
  if (body.rfind(prefix, 0) != 0) return "<missing " + name + ">";
  std::string out;
  for (size_t i = prefix.size(); i < body.size() && body[i] != '&'; ++i) {
    if (body[i] == '+') {
      out += ' ';
    } else if (body[i] == '%' && i + 2 < body.size()) {
      out += char(std::stoi(body.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += body[i];
    }
  }
  return out;
}

std::string Pem(const std::string& base64Der) {
  std::string pem = "-----BEGIN PRIVATE KEY-----\n";
  for (size_t i = 0; i < base64Der.size(); i += 64) pem += base64Der.substr(i, 64) + "\n";
  return pem + "-----END PRIVATE KEY-----\n";
}

// Keeps what an awaited call came to.
engine::Routine Await(engine::RoutineWith<CallResult> call, std::shared_ptr<std::optional<CallResult>> out) {
  *out = co_await std::move(call);
}

// What one callback pair saw.
struct Outcome {
  int successes = 0;
  int failures = 0;
  std::string text;
  bool done() const { return successes + failures > 0; }
  NetManager::TextCallback Success() {
    return [this](const std::string& t) {
      ++successes;
      text = t;
    };
  }
  NetManager::Action Failure() {
    return [this] { ++failures; };
  }
};

class NetManagerTest : public pqtest::EngineTest {
 protected:
  static void SetUpTestSuite() {
    auto pair = pq::RSA().GetKey();
    ASSERT_TRUE(pair.has_value());
    publicKey = new std::string(pair->PublicKey);
    auto opened = pqserver::Envelope::FromPrivateKeyPem(Pem(pair->PrivateKey));
    ASSERT_TRUE(opened.has_value());
    serverEnvelope = new pqserver::Envelope(*opened);
  }
  static void TearDownTestSuite() {
    delete serverEnvelope;
    delete publicKey;
    serverEnvelope = nullptr;
    publicKey = nullptr;
  }

  void SetUp() override {
    EngineTest::SetUp();
    warningSink = engine::Log::AddSink([this](engine::LogLevel level, std::string_view line) {
      if (level == engine::LogLevel::Warning) warnings.emplace_back(line);
    });
    server = std::make_unique<FakeHttpServer>();
    ASSERT_TRUE(server->ok());
    net = MakeNet(Settings());
  }
  void TearDown() override {
    engine::Log::RemoveSink(warningSink);
    EngineTest::TearDown();
    server.reset();
  }

  pq::ClientSettings Settings() const {
    pq::ClientSettings s;
    s.productionBaseUrl = server->BaseUrl();
    s.developmentBaseUrl = "http://127.0.0.1:9";  // never used unless a test says so
    s.crypto.packageIdentifier = kPackage;
    s.crypto.rsaPublicKey = *publicKey;
    return s;
  }
  NetManager* MakeNet(pq::ClientSettings settings) {
    NetManager* n = GameObject::Create("NetManager")->AddComponent<NetManager>(std::move(settings));
    n->tokenSource = [this] { return token; };
    n->isLocalSwitch = [this] { return isLocal; };
    n->uidSource = [this] { return uid; };
    n->platform = "2";
    return n;
  }

  // Runs frames (paced in real time while requests are out) until `done` or `seconds` pass.
  bool RunUntil(const std::function<bool()>& done, double seconds = 5) {
    auto start = Clock::now();
    while (!done()) {
      if (Since(start) > seconds) return false;
      E().Advance(E().fixedStep());
    }
    return true;
  }

  // The plain body and key material of a recorded POST, opened as the server opens it.
  std::optional<pqserver::OpenedRequest> Open(const FakeRequest& r) const {
    std::string tag = r.Header("reqTag").value_or("");
    std::string id = r.Header("reqID").value_or("");
    std::string body = FormValue(r.body, "reqBody");
    return serverEnvelope->Open({tag, id, body});
  }

  static inline std::string* publicKey = nullptr;
  static inline pqserver::Envelope* serverEnvelope = nullptr;
  std::unique_ptr<FakeHttpServer> server;
  NetManager* net = nullptr;
  std::optional<std::string> token;
  std::string uid = "1001";
  bool isLocal = false;
  std::vector<std::string> warnings;
  int warningSink = 0;
};

TEST_F(NetManagerTest, APostIsOneFormFieldWithItsHeadersInOrder) {
  server->Script(FakeReply::Status(200, R"({"code":1,"data":{"token":"abc"}})"));
  token = "session-7";
  uid = "0";
  Outcome out;
  net->Send(net->Call(protocol::AuthDevice, "dev-1"), out.Success(), out.Failure());
  ASSERT_TRUE(RunUntil([&] { return out.done(); }));
  EXPECT_EQ(1, out.successes);
  EXPECT_EQ(R"({"code":1,"data":{"token":"abc"}})", out.text);

  auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  const FakeRequest& r = requests[0];
  EXPECT_EQ("POST", r.method);
  EXPECT_EQ("/auth/device", r.target);
  // One field; the Base64 characters of the encrypted body travel percent-encoded.
  ASSERT_EQ(0u, r.body.rfind("reqBody=", 0));
  EXPECT_EQ(std::string::npos, r.body.find_first_of("+/=&", 8));
  EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type").value_or(""));
  EXPECT_EQ("session-7", r.Header("token").value_or(""));
  EXPECT_EQ("2", r.Header("platform").value_or(""));
  EXPECT_EQ(kPackage, serverEnvelope->DecryptFixed(r.Header("rcs").value_or("")).value_or(""));
  std::vector<int> order;
  for (const char* name : {"Content-Type", "token", "rcs", "platform", "reqID", "reqTag"}) {
    EXPECT_EQ(1, r.HeaderCount(name)) << name;
    order.push_back(r.HeaderIndex(name));
  }
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]);

  auto opened = Open(r);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(R"({"device":"dev-1"})", opened->body);
  EXPECT_EQ("0", opened->material.uid);
  EXPECT_EQ(kPackage, opened->material.packageIdentifier);
}

TEST_F(NetManagerTest, TheTokenHeaderComesOnlyOnceATokenIsHeld) {
  Outcome a, b, c, d;
  const pq::ReqBuyGoods buy{0, "g1"};
  net->Send(net->Call(protocol::GetBuyGoods, buy), a.Success(), a.Failure());
  net->Send(net->Call(protocol::GetLuckyInfo), b.Success(), b.Failure());
  ASSERT_TRUE(RunUntil([&] { return a.done() && b.done(); }));
  token = "";  // an empty token counts as none
  net->Send(net->Call(protocol::GetLuckyInfo), c.Success(), c.Failure());
  ASSERT_TRUE(RunUntil([&] { return c.done(); }));
  token = "t-42";
  net->Send(net->Call(protocol::GetBuyGoods, buy), a.Success(), a.Failure());
  net->Send(net->Call(protocol::GetLuckyInfo), d.Success(), d.Failure());
  ASSERT_TRUE(RunUntil([&] { return a.successes == 2 && d.done(); }));

  auto requests = server->Requests();
  ASSERT_EQ(5u, requests.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(requests[i].Header("token").has_value()) << i;
  for (size_t i = 3; i < 5; ++i) EXPECT_EQ("t-42", requests[i].Header("token").value_or("")) << i;
  // Without the identity headers, the others keep their order.
  for (const auto& r : requests) {
    if (r.method != "POST") continue;
    EXPECT_FALSE(r.Header("rcs").has_value());
    EXPECT_FALSE(r.Header("platform").has_value());
    EXPECT_LT(r.HeaderIndex("Content-Type"), r.HeaderIndex("reqID"));
    EXPECT_LT(r.HeaderIndex("reqID"), r.HeaderIndex("reqTag"));
    if (r.Header("token")) {
      EXPECT_LT(r.HeaderIndex("token"), r.HeaderIndex("reqID"));
    }
  }
}

TEST_F(NetManagerTest, AGetCarriesTheTokenAndTheEnvelopeHeadersOnlyWhenGiven) {
  token = "t-1";
  pq::ReqUserInfo info;
  info.reqID = "id-1";
  info.reqTag = "tag-1";
  info.rcsValue = "never sent by a GET";
  Outcome a, b;
  net->StartRoutine(net->HttpGet(net->URL() + "/g1", info, a.Success(), a.Failure(), nullptr));
  net->StartRoutine(net->HttpGet(net->URL() + "/g2", std::nullopt, b.Success(), b.Failure(), nullptr));
  ASSERT_TRUE(RunUntil([&] { return a.done() && b.done(); }));
  for (const auto& r : server->Requests()) {
    EXPECT_EQ("GET", r.method);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ("t-1", r.Header("token").value_or(""));
    EXPECT_FALSE(r.Header("rcs").has_value());
    EXPECT_FALSE(r.Header("Content-Type").has_value());
    bool withInfo = r.target == "/g1";
    EXPECT_EQ(withInfo ? "id-1" : "-", r.Header("reqID").value_or("-")) << r.target;
    EXPECT_EQ(withInfo ? "tag-1" : "-", r.Header("reqTag").value_or("-")) << r.target;
    if (withInfo) {
      EXPECT_LT(r.HeaderIndex("token"), r.HeaderIndex("reqID"));
    }
  }
}

TEST_F(NetManagerTest, IsLocalPicksTheServerForEachRequest) {
  FakeHttpServer development;
  pq::ClientSettings s = Settings();
  s.developmentBaseUrl = development.BaseUrl() + "/";  // a stray slash is not doubled
  net->settings = s;
  std::vector<std::string> seen;
  auto call = [&](bool local) {
    isLocal = local;
    Outcome out;
    net->Send(net->Call(protocol::GetWeb), out.Success(), out.Failure());
    isLocal = !local;  // flipping after the call does not move a request already made
    EXPECT_TRUE(RunUntil([&] { return out.done(); }));
  };
  call(false);
  call(true);
  call(true);
  call(false);
  EXPECT_EQ(2u, server->RequestCount());
  EXPECT_EQ(2u, development.RequestCount());
  for (const auto& r : development.Requests()) EXPECT_EQ(protocol::kGetWeb.path, r.target);
  isLocal = true;
  EXPECT_EQ(development.BaseUrl(), net->URL());
  isLocal = false;
  EXPECT_EQ(server->BaseUrl(), net->URL());
}

struct FailureCase {
  const char* name;
  FakeReply reply;
  bool refused;
  bool postSucceeds;
  bool getSucceeds;
  std::string getText;  // what a succeeding GET hands over
};

TEST_F(NetManagerTest, PostAndGetTellFailuresApartAsTheyShould) {
  FakeReply gzipBroken = FakeReply::Status(200, "not gzip");
  gzipBroken.headers = {{"Content-Encoding", "gzip"}};
  std::string big(1000, 'y');
  std::vector<FailureCase> cases = {
      {"200 that is not JSON", FakeReply::Status(200, "plain text"), false, true, true, "plain text"},
      {"HTTP 500 with a JSON body", FakeReply::Status(500, R"({"code":1,"data":{}})"), false, false, false, ""},
      {"HTTP 403", FakeReply::Status(403, "no"), false, false, false, ""},
      {"connection refused", FakeReply{}, true, false, false, ""},
      {"closed without a reply", FakeReply::Close(), false, false, false, ""},
      {"time-out", FakeReply::Hang(), false, false, false, ""},
      {"undecodable body", gzipBroken, false, false, true, ""},
      {"body over the limit", FakeReply::Status(200, big), false, false, true, big.substr(0, 64)},
  };
  pqtest::ClosedPort closed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer s;
    s.SetDefault(c.reply);
    pq::ClientSettings settings = Settings();
    settings.productionBaseUrl = c.refused ? closed.BaseUrl() : s.BaseUrl();
    settings.postTimeoutSeconds = 0.3;
    settings.getTimeoutSeconds = 0.3;
    settings.maxReplyBytes = 64;
    net->settings = settings;

    int reconnectPost = 0, reconnectGet = 0;
    net->reconnectionCallback = nullptr;
    Outcome post, get;
    net->Send(net->Call(protocol::GetTaskReward, pq::ReqGetTaskReward{3, 0}), post.Success(), post.Failure(),
              [&] { ++reconnectPost; });
    ASSERT_TRUE(RunUntil([&] { return post.done(); }));
    EXPECT_EQ(c.postSucceeds ? 1 : 0, post.successes);
    EXPECT_EQ(c.postSucceeds ? 0 : 1, post.failures);
    // A failure keeps its reconnection callback (nothing calls it); a success leaves it alone.
    if (net->reconnectionCallback) net->reconnectionCallback();
    EXPECT_EQ(c.postSucceeds ? 0 : 1, reconnectPost);

    net->reconnectionCallback = nullptr;
    net->Send(net->Call(protocol::GetTaskInfo), get.Success(), get.Failure(), [&] { ++reconnectGet; });
    ASSERT_TRUE(RunUntil([&] { return get.done(); }));
    EXPECT_EQ(c.getSucceeds ? 1 : 0, get.successes);
    EXPECT_EQ(c.getSucceeds ? 0 : 1, get.failures);
    if (c.getSucceeds) {
      EXPECT_EQ(c.getText, get.text);
    }
    if (net->reconnectionCallback) net->reconnectionCallback();
    EXPECT_EQ(c.getSucceeds ? 0 : 1, reconnectGet);

    // Exactly one callback each, even after more frames.
    RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(1, post.successes + post.failures);
    EXPECT_EQ(1, get.successes + get.failures);
  }
}

TEST_F(NetManagerTest, PostAndGetUseTheirOwnTimeOuts) {
  server->SetDefault(FakeReply::Hang());
  for (bool post : {true, false}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    pq::ClientSettings s = Settings();
    s.postTimeoutSeconds = post ? 0.3 : 10;
    s.getTimeoutSeconds = post ? 10 : 0.3;
    net->settings = s;
    Outcome out;
    auto start = Clock::now();
    if (post)
      net->Send(net->Call(protocol::StartGame, pq::ReqStartGameData{4}), out.Success(), out.Failure());
    else
      net->Send(net->Call(protocol::UpdateLife), out.Success(), out.Failure());
    ASSERT_TRUE(RunUntil([&] { return out.done(); }, 3));
    EXPECT_EQ(1, out.failures);
    EXPECT_GE(Since(start), 0.25);
  }
}

struct EndpointCase {
  const char* name;
  const char* method;
  const char* path;
  std::function<engine::RoutineWith<CallResult>(NetManager&)> call;
  std::string body = {};  // the plain JSON body of a POST
  bool identity = false;
};

// The paths, methods and bodies are written out here on purpose: this is the test that holds
// the endpoint table to the wire format the server expects.
TEST_F(NetManagerTest, EveryEndpointSendsItsPathAndBody) {
  using N = NetManager&;
  pq::RepLoginBodyInfo login;
  login.device = "dev-9";
  login.account = "g-123";
  login.accountType = 2;
  login.name = "Ann";
  login.idToken = "id.tok";
  const std::string loginJson =
      R"({"device":"dev-9","account":"g-123","accountType":2,"avatar":null,"name":"Ann","mail":null,"idToken":"id.tok"})";

  std::vector<EndpointCase> cases = {
      {"AuthDevice", "POST", "/auth/device", [](N n) { return n.Call(protocol::AuthDevice, R"("dev-9")"); },
       R"({"device":"dev-9"})", true},
      {"BindingLogin", "POST", "/levelGame/user/login", [&](N n) { return n.Call(protocol::BindingLogin, login); },
       loginJson, true},
      {"Cancellation", "POST", "/levelGame/user/cancellation",
       [](N n) { return n.Call(protocol::Cancellation, "dev-9"); }, "dev-9", true},
      {"ReqInstallReferrer", "POST", "/levelGame/invite/callback",
       [](N n) { return n.Call(protocol::ReqInstallReferrer, {"utm=x"}); }, R"({"callbackData":"utm=x"})"},
      {"GetLuckyDrawReward", "POST", "/levelGame/bigTurntable/reward",
       [](N n) { return n.Call(protocol::GetLuckyDrawReward, {2}); }, R"({"frequency":2})"},
      {"GetBuyGoods", "POST", "/levelGame/shop/buyGoods",
       [](N n) {
         return n.Call(protocol::GetBuyGoods, {1, "g7"});
       },
       R"({"vdoNum":1,"goodsId":"g7"})"},
      {"GetTaskReward", "POST", "/levelGame/task/taskReward",
       [](N n) {
         return n.Call(protocol::GetTaskReward, {5, 0});
       },
       R"({"aTaskId":5,"currentNum":0})"},
      {"StartGame", "POST", "/levelGame/playLog/entranceByPhysical",
       [](N n) { return n.Call(protocol::StartGame, {12}); }, R"({"playLevel":12})"},
      {"GetRewardByStar", "POST", "/levelGame/playLog/getRewardByStar",
       [](N n) {
         return n.Call(protocol::GetRewardByStar, {12, "1001#5", 3});
       },
       R"({"playLevel":12,"num":"1001#5","starNum":3})"},
      {"GetDoubleReward", "POST", "/levelGame/playLog/getDoubleReward",
       [](N n) {
         return n.Call(protocol::GetDoubleReward, {11, 77});
       },
       R"({"playLevel":11,"aSign":77})"},
      {"GetBoxReward", "POST", "/levelGame/box/getReward",
       [](N n) { return n.Call(protocol::GetBoxReward, {"1001#2"}); }, R"({"num":"1001#2"})"},
      {"GetIncreaseSteps", "POST", "/levelGame/playLog/increaseSteps",
       [](N n) {
         return n.Call(protocol::GetIncreaseSteps, {4, 0});
       },
       R"({"type":4,"vdoNum":0})"},
      {"GetUseProp", "POST", "/levelGame/prop/useProps", [](N n) { return n.Call(protocol::GetUseProp, {3}); },
       R"({"propIds":3})"},
      {"GetBuyProp", "POST", "/levelGame/prop/buyPropByHero",
       [](N n) {
         return n.Call(protocol::GetBuyProp, {3, 2, 4});
       },
       R"({"propId":3,"vdoNum":2,"type":4})"},
      {"GetLuckyInfo", "GET", "/levelGame/bigTurntable/items", [](N n) { return n.Call(protocol::GetLuckyInfo); }},
      {"GetShopData", "GET", "/levelGame/shop/shopList", [](N n) { return n.Call(protocol::GetShopData); }},
      {"GetTaskInfo", "GET", "/levelGame/task/taskList", [](N n) { return n.Call(protocol::GetTaskInfo); }},
      {"GetActivationInfo", "GET", "/levelGame/user/activationInfo",
       [](N n) { return n.Call(protocol::GetActivationInfo); }},
      {"UpdateLife", "GET", "/levelGame/physical/recovery", [](N n) { return n.Call(protocol::UpdateLife); }},
      {"GetBoxCoolingTime", "GET", "/levelGame/box/boxCoolingTime",
       [](N n) { return n.Call(protocol::GetBoxCoolingTime); }},
      {"GetCheckIncreaseSteps", "GET", "/levelGame/playLog/checkIncreaseSteps",
       [](N n) { return n.Call(protocol::GetCheckIncreaseSteps); }},
      {"GetPropsNum", "GET", "/levelGame/prop/getPropsNum", [](N n) { return n.Call(protocol::GetPropsNum); }},
      {"GetWeb", "GET", "/levelGame/user/getWeb", [](N n) { return n.Call(protocol::GetWeb); }},
      {"GetWebBgf", "GET", "/levelGame/user/getWebgf", [](N n) { return n.Call(protocol::GetWebBgf); }},
  };
  // Every endpoint of the table is here, under its own name.
  ASSERT_EQ(cases.size(), protocol::kEndpoints.size());
  for (const auto& c : cases) {
    const protocol::Endpoint* e = protocol::Find(c.path);
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_EQ(e->name, c.name);
  }
  server->SetHandler(
      [](const FakeRequest& r) { return FakeReply::Status(200, R"({"code":1,"at":")" + r.target + "\"}"); });
  token = "tok-9";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = server->RequestCount();
    Outcome out;
    net->Send(c.call(*net), out.Success(), out.Failure());
    ASSERT_TRUE(RunUntil([&] { return out.done(); }));
    EXPECT_EQ(1, out.successes);
    EXPECT_EQ(std::string(R"({"code":1,"at":")") + c.path + "\"}", out.text);
    auto requests = server->Requests();
    ASSERT_EQ(before + 1, requests.size());
    const FakeRequest& r = requests.back();
    EXPECT_EQ(c.method, r.method);
    EXPECT_EQ(c.path, r.target);
    EXPECT_EQ("tok-9", r.Header("token").value_or(""));
    EXPECT_EQ(c.identity, r.Header("rcs").has_value());
    EXPECT_EQ(c.identity, r.Header("platform").has_value());
    if (std::string(c.method) == "POST") {
      auto opened = Open(r);
      ASSERT_TRUE(opened.has_value());
      EXPECT_EQ(c.body, opened->body);
      EXPECT_EQ("1001", opened->material.uid);
    } else {
      EXPECT_TRUE(r.body.empty());
      EXPECT_FALSE(r.Header("reqID").has_value());
      EXPECT_FALSE(r.Header("reqTag").has_value());
    }
  }
}

TEST_F(NetManagerTest, AnAwaitedCallEndsWithTheReplyAFailureOrNothingSent) {
  server->SetHandler([](const FakeRequest& r) {
    return r.method == "GET" ? FakeReply::Status(200, "fetched") : FakeReply::Status(500, "broken");
  });
  auto* host = GameObject::Create("Screen")->AddComponent<engine::Component>();
  std::vector<std::shared_ptr<std::optional<CallResult>>> results;
  auto await = [&](engine::RoutineWith<CallResult> call) {
    results.push_back(std::make_shared<std::optional<CallResult>>());
    host->StartRoutine(Await(std::move(call), results.back()));
  };
  await(net->Call(protocol::GetShopData));
  await(net->Call(protocol::GetBuyGoods, {1, "g7"}));
  await(net->Call(protocol::Cancellation, ""));
  // Nothing sent is known at once; the others come in frames.
  ASSERT_TRUE(results[2]->has_value());
  EXPECT_EQ((*results[2])->outcome, CallResult::Outcome::NotSent);
  EXPECT_FALSE(results[0]->has_value());
  ASSERT_TRUE(RunUntil([&] { return results[0]->has_value() && results[1]->has_value(); }));
  EXPECT_EQ((*results[0])->outcome, CallResult::Outcome::Replied);
  EXPECT_EQ((*results[0])->text, "fetched");
  EXPECT_EQ((*results[1])->outcome, CallResult::Outcome::Failed);
  EXPECT_EQ((*results[1])->text, "");
  EXPECT_EQ(server->RequestCount(), 2u);
}

TEST_F(NetManagerTest, DeviceTextCannotChangeTheShapeOfTheAuthenticationBody) {
  struct Case {
    std::string device;
    pq::Json expected;  // the value of "device" in the body
    bool asIs;          // a complete JSON value, inserted byte for byte
  };
  std::vector<Case> cases = {
      {R"("abc-123")", "abc-123", true},
      {R"({"id":7,"os":"linux"})", pq::Json::parse(R"({"id":7,"os":"linux"})"), true},
      {"null", nullptr, true},
      {" 42 ", 42, true},
      {"abc-123", "abc-123", false},
      {"", "", false},
      {"12 34", "12 34", false},
      {R"(x","admin":true,"y":")", R"(x","admin":true,"y":")", false},
      {R"("a"},{"b":1)", R"("a"},{"b":1)", false},
      {R"({"id":7)", R"({"id":7)", false},
      {"\"open", "\"open", false},
      {"line\nbreak\\", "line\nbreak\\", false},
      {"// comment\n1", "// comment\n1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    std::string body = NetManager::AuthDeviceBody(c.device);
    ASSERT_TRUE(pq::Json::accept(body)) << body;
    pq::Json parsed = pq::Json::parse(body);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(1u, parsed.size());
    EXPECT_EQ(c.expected, parsed["device"]);
    if (c.asIs) {
      EXPECT_EQ("{\"device\":" + c.device + "}", body);
    }
  }
}

TEST_F(NetManagerTest, ACancellationDigestCoversTheBareDeviceText) {
  Outcome out;
  net->Send(net->Call(protocol::Cancellation, "device text, not JSON"), out.Success(), out.Failure());
  ASSERT_TRUE(RunUntil([&] { return out.done(); }));
  auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  auto opened = Open(requests[0]);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ("device text, not JSON", opened->body);
  EXPECT_EQ(pq::SafetyManager::Md5Encrypt(FormValue(requests[0].body, "reqBody") + "###device text, not JSON"),
            requests[0].Header("reqID"));
}

TEST_F(NetManagerTest, ARequestThatCannotBeBuiltEndsWithoutACallback) {
  Outcome out;
  // No envelope: an empty device text has none, and HttpPost refuses to go without one.
  net->Send(net->Call(protocol::Cancellation, ""), out.Success(), out.Failure());
  net->StartRoutine(net->HttpPost(net->URL() + "/x", std::nullopt, out.Success(), out.Failure(), nullptr));
  // A token that would split the header block.
  token = "t\r\nX-Evil: 1";
  net->Send(net->Call(protocol::GetUseProp, {1}), out.Success(), out.Failure());
  net->Send(net->Call(protocol::GetWeb), out.Success(), out.Failure());
  token.reset();
  // No usable server key.
  pq::ClientSettings s = Settings();
  s.crypto.rsaPublicKey = "not a key";
  net->settings = s;
  net->Send(net->Call(protocol::AuthDevice, "dev"), out.Success(), out.Failure());
  net->Send(net->Call(protocol::BindingLogin, pq::RepLoginBodyInfo{}), out.Success(), out.Failure());
  net->Send(net->Call(protocol::StartGame, {1}), out.Success(), out.Failure());

  RunUntil([] { return false; }, 0.3);
  EXPECT_EQ(0, out.successes + out.failures);
  EXPECT_EQ(0u, server->RequestCount());
  EXPECT_FALSE(net->http().busy());
  EXPECT_EQ(7u, warnings.size());
  for (const auto& w : warnings) EXPECT_EQ(std::string::npos, w.find("X-Evil")) << w;  // no token in the log
  EXPECT_TRUE(errors.empty());
}

TEST_F(NetManagerTest, CallbacksRunDuringFramesOnTheMainThread) {
  server->SetHandler([](const FakeRequest& r) {
    return FakeReply::Status(200, r.target == "/a.png" ? std::string("\x89PNG\r\n\x1A\n") : R"({"code":1})");
  });
  bool inFrame = false;
  int calls = 0;
  auto main = std::this_thread::get_id();
  auto check = [&] {
    EXPECT_TRUE(inFrame);
    EXPECT_EQ(main, std::this_thread::get_id());
    ++calls;
  };
  net->Send(
      net->Call(protocol::GetShopData), [&](const std::string&) { check(); }, [&] { check(); });
  net->Send(
      net->Call(protocol::GetBoxReward, {"1001#1"}), [&](const std::string&) { check(); }, [&] { check(); });
  net->StartRoutine(net->ReadyLoadIcon(server->BaseUrl() + "/a.png", [&](std::vector<std::uint8_t>) { check(); }));
  EXPECT_EQ(0, calls);  // never inside the call
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0, calls);  // nor between frames
  auto start = Clock::now();
  while (calls < 3 && Since(start) < 5) {
    net->http().Poll(0.01);  // a stray poll between frames delivers to the routines, which run in frames
    inFrame = true;
    E().Step(E().fixedStep());
    inFrame = false;
  }
  EXPECT_EQ(3, calls);
}

TEST_F(NetManagerTest, RepliesArriveInTheirOwnOrder) {
  const std::string slow(protocol::kUpdateLife.path), quick(protocol::kGetWeb.path);
  server->SetHandler([slow](const FakeRequest& r) {
    FakeReply reply = FakeReply::Status(200, r.target);
    if (r.target == slow) reply.delaySeconds = 0.3;
    return reply;
  });
  std::vector<std::string> order;
  auto record = [&](const std::string& text) { order.push_back(text); };
  net->Send(net->Call(protocol::UpdateLife), record, nullptr);
  net->Send(net->Call(protocol::UpdateLife), record, nullptr);
  net->Send(net->Call(protocol::GetWeb), record, nullptr);
  ASSERT_TRUE(RunUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(quick, order[0]);
  EXPECT_EQ(slow, order[1]);
  EXPECT_EQ(slow, order[2]);
}

TEST_F(NetManagerTest, DestroyingTheManagerDropsItsRequestsQuietly) {
  FakeReply slow = FakeReply::Status(200, "late");
  slow.delaySeconds = 0.3;
  server->SetDefault(slow);
  GameObject* popup = GameObject::Create("Popup");
  auto* host = popup->AddComponent<engine::Component>();
  int calls = 0;
  net->Send(
      net->Call(protocol::GetLuckyInfo), [&](const std::string&) { ++calls; }, [&] { ++calls; });
  net->Send(
      net->Call(protocol::GetBuyProp, {1, 0, 4}), [&](const std::string&) { ++calls; }, [&] { ++calls; });
  host->StartRoutine(net->ReadyLoadIcon(server->BaseUrl() + "/i.png", [&](std::vector<std::uint8_t>) { ++calls; }));
  // A call awaited by a routine of another component ends with nothing sent.
  auto awaited = std::make_shared<std::optional<CallResult>>();
  host->StartRoutine(Await(net->Call(protocol::GetWeb), awaited));
  RunUntil([&] { return server->RequestCount() == 4; }, 2);
  engine::Destroy(net->gameObject());
  net = nullptr;
  RunUntil([] { return false; }, 0.6);
  EXPECT_EQ(0, calls);
  ASSERT_TRUE(awaited->has_value());
  EXPECT_EQ((*awaited)->outcome, CallResult::Outcome::NotSent);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(E().pollersBusy());
}

struct ImageCase {
  const char* name;
  FakeReply failure;
  bool gif = false;
};

TEST_F(NetManagerTest, ImageDownloadsTryAgainOneSecondAfterEachFailure) {
  std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  std::vector<ImageCase> cases = {
      {"HTTP 500", FakeReply::Status(500, "broken")},
      {"closed without a reply", FakeReply::Close()},
      {"time-out", FakeReply::Hang()},
      {"empty body", FakeReply::Status(200, "")},
      {"an error page with status 200", FakeReply::Status(200, "<html><body>Service unavailable</body></html>")},
      {"HTTP 404, as a GIF", FakeReply::Status(404, ""), true},
  };
  token = "never-sent-to-image-hosts";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer images;
    images.Script(c.failure);
    images.Script(c.failure);
    images.Script(FakeReply::Status(200, png));
    pq::ClientSettings s = Settings();
    s.imageTimeoutSeconds = 0.3;
    net->settings = s;
    std::vector<std::vector<std::uint8_t>> got;
    auto keep = [&](std::vector<std::uint8_t> bytes) { got.push_back(std::move(bytes)); };
    std::string url = images.BaseUrl() + "/avatar/7.png";
    if (c.gif)
      net->StartRoutine(net->ReadyLoadGif(url, keep));
    else
      net->StartRoutine(net->ReadyLoadIcon(url, keep));

    for (size_t attempt = 1; attempt <= 2; ++attempt) {
      // The failure is in once the request is no longer out.
      ASSERT_TRUE(RunUntil([&] { return images.RequestCount() == attempt && !net->http().busy(); }, 3));
      double failedAt = E().time().time;
      E().Advance(0.9);
      net->http().Poll(0.05);
      EXPECT_EQ(attempt, images.RequestCount()) << "tried again before a second had passed";
      EXPECT_FALSE(net->http().busy());
      ASSERT_TRUE(RunUntil([&] { return images.RequestCount() == attempt + 1; }, 3));
      EXPECT_GE(E().time().time - failedAt, 1.0 - 1e-6);
    }
    ASSERT_TRUE(RunUntil([&] { return !got.empty(); }));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.end()), got[0]);
    for (const auto& r : images.Requests()) {
      EXPECT_EQ("/avatar/7.png", r.target);
      EXPECT_FALSE(r.Header("token").has_value());
    }
    // After the success nothing more is asked for.
    E().Advance(2);
    EXPECT_EQ(3u, images.RequestCount());
  }
}

TEST_F(NetManagerTest, RequestRecordsWriteTheirFieldsInOrder) {
  pq::RepLoginBodyInfo login;
  login.accountType = 2;
  login.account = "u1";
  pq::ReqGameFinishData finish{12, "1001#5", 3};
  struct Case {
    std::string json;
    std::string expected;
  };
  std::vector<Case> cases = {
      {pq::JsonManager::ObjToJson(login),
       R"({"device":null,"account":"u1","accountType":2,"avatar":null,"name":null,"mail":null,"idToken":null})"},
      {pq::JsonManager::ObjToJson(pq::ReqInstallReferrerInfo{"ref"}), R"({"callbackData":"ref"})"},
      {pq::JsonManager::ObjToJson(pq::RspLuckyDrawStart{3}), R"({"frequency":3})"},
      {pq::JsonManager::ObjToJson(pq::ReqBuyGoods{2, "g1"}), R"({"vdoNum":2,"goodsId":"g1"})"},
      {pq::JsonManager::ObjToJson(pq::ReqBuyGoods{}), R"({"vdoNum":0,"goodsId":null})"},
      {pq::JsonManager::ObjToJson(pq::ReqGetTaskReward{9, 0}), R"({"aTaskId":9,"currentNum":0})"},
      {pq::JsonManager::ObjToJson(pq::ReqStartGameData{40}), R"({"playLevel":40})"},
      {pq::JsonManager::ObjToJson(finish), R"({"playLevel":12,"num":"1001#5","starNum":3})"},
      {pq::JsonManager::ObjToJson(pq::ReqGetDoubleRewardData{11, -1}), R"({"playLevel":11,"aSign":-1})"},
      {pq::JsonManager::ObjToJson(pq::ReqGetBoxReward{"1001#4"}), R"({"num":"1001#4"})"},
      {pq::JsonManager::ObjToJson(pq::ReqIncreaseSteps{4, 1}), R"({"type":4,"vdoNum":1})"},
      {pq::JsonManager::ObjToJson(pq::ReqBuyProp{3, 2, 4}), R"({"propId":3,"vdoNum":2,"type":4})"},
      {pq::JsonManager::ObjToJson(pq::ReqUseProp{5}), R"({"propIds":5})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.json);
  // Read back, a record keeps its values (the server side and tests decode bodies this way).
  auto back = pq::JsonManager::JsonToObj<pq::ReqGameFinishData>(cases[7].json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(12, back->playLevel);
  EXPECT_EQ("1001#5", back->num.value_or(""));
  EXPECT_EQ(3, back->starNum);
}

}  // namespace
