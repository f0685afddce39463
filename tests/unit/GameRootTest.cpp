// The root object in the engine against a scripted loopback server: device authentication and
// the start-up chain, the first-run language, the install-referrer report, and the failure
// policy of every server operation (network failure, HTTP 500, a refusal, missing or empty
// data, an empty reply, text that is not JSON, a missing member, a non-numeric integer), with
// the popups, texts and callbacks each one must produce. The real server never sends most of
// these replies; the end-to-end start-up against it is StartupE2ETest.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "app/GameSetup.h"
#include "core/GameRoot.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "framework/CDTime.h"
#include "framework/LangManager.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "net/RSA.h"
#include "platform/DesktopHelper.h"
#include "protocol/Endpoints.h"
#include "server/Envelope.h"
#include "tests/unit/FakeHttpServer.h"
#include "ui/AnimatedButton.h"
#include "ui/LoadingPopup.h"
#include "ui/SceneBase.h"
#include "ui/shared/RetryPopup.h"

namespace {

using engine::GameObject;
using nlohmann::json;
using pq::GameRoot;
using pqtest::FakeHttpServer;
using pqtest::FakeReply;
using pqtest::FakeRequest;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- keys and envelopes

struct Keys {
  std::string publicKey;
  std::optional<pqserver::Envelope> envelope;
};

const Keys& TestKeys() {
  static const Keys* keys = [] {
    auto* k = new Keys;
    auto pair = pq::RSA().GetKey();
    if (!pair) return k;
    k->publicKey = pair->PublicKey;
    std::string pem = "-----BEGIN PRIVATE KEY-----\n";
    for (size_t i = 0; i < pair->PrivateKey.size(); i += 64) pem += pair->PrivateKey.substr(i, 64) + "\n";
    pem += "-----END PRIVATE KEY-----\n";
    k->envelope = pqserver::Envelope::FromPrivateKeyPem(pem);
    return k;
  }();
  return *keys;
}

// Reverses the form encoding of the "reqBody" field ("+" and %XX).
std::string ReqBody(const std::string& form) {
  const std::string prefix = "reqBody=";
  if (form.rfind(prefix, 0) != 0) return {};
  std::string out;
  for (size_t i = prefix.size(); i < form.size() && form[i] != '&'; ++i) {
    if (form[i] == '+') {
      out += ' ';
    } else if (form[i] == '%' && i + 2 < form.size()) {
      out += char(std::stoi(form.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += form[i];
    }
  }
  return out;
}

// The plain body of an enveloped POST, or "" when it does not open.
std::string PlainBody(const FakeRequest& r) {
  const Keys& keys = TestKeys();
  if (!keys.envelope) return {};
  auto tag = r.Header("reqTag"), id = r.Header("reqID");
  if (!tag || !id) return {};
  std::string body = ReqBody(r.body);
  auto opened = keys.envelope->Open({*tag, *id, body});
  return opened ? opened->body : std::string();
}

// ---------------------------------------------------------------- replies

std::string Reply(int code, const json& data, const std::string& message = "") {
  return json{{"code", code}, {"message", message}, {"data", data}}.dump();
}

json LifeInfo(int lives, int nextMs = 0) {
  return {{"currentNum", lives}, {"nextRecoveryCountDown", nextMs}, {"lessPhysical", 5}};
}

json UserInfo(const std::string& token, int status = 0) {
  return {{"uid", "1001"},
          {"userName", "Guest"},
          {"status", status},
          {"token", token},
          {"avatar", "http://127.0.0.1:9/none.png"},
          {"goldNum", 200},
          {"diamondNum", 30},
          {"passLevel", 4},
          {"isActivation", false},
          {"isNoAd", false},
          {"wid", "w"},
          {"did", "d"}};
}

json AuthData(const std::string& token = "tok-1", int status = 0) {
  return {{"token", token},
          {"appInfo", {{"physicalStrengthInfo", LifeInfo(28, 90000)}, {"reviveNum", 2}, {"propPrice", 15}}},
          {"userInfo", UserInfo(token, status)}};
}

json WheelItems(int count, int oddType = 0) {
  json items = json::array();
  for (int i = 1; i <= count; ++i) {
    int type = i == count ? 4 : (i % 2 ? 1 : 2);
    if (oddType && i == 3) type = oddType;
    items.push_back({{"itemId", i}, {"type", type}, {"number", 10 * i}, {"icon", "icon" + std::to_string(i)}});
  }
  return {{"maxCount", 5}, {"num", 1}, {"items", items}};
}

json Good(const std::string& id, int useType, int price = 3, int watched = 0) {
  return {{"goodsId", id},
          {"goodsIcon", "i"},
          {"goodsType", 1},
          {"goodsNum", 50},
          {"goodsPrice", std::to_string(price)},
          {"currentVodNum", watched},
          {"goodsUseType", useType},
          {"isUnlock", true}};
}

json ShopData() {
  return {{"goldList", {Good("g1", 0)}},
          {"physicalList", {Good("p1", 1)}},
          {"diamondList", {Good("d1", 0)}},
          {"adList", {Good("a1", 0)}}};
}

json Assets(int gold, int diamonds) { return {{"goldNum", gold}, {"diamondNum", diamonds}}; }

json Task(int id, int progress, int target) {
  return {{"taskId", id},           {"taskBigType", 1},        {"taskType", 1},       {"taskTitle", "t"},
          {"currentNum", progress}, {"taskCondition", target}, {"taskRewardGold", 20}};
}

// The paths come from the endpoint table (NetManagerTest holds the table to the wire); the
// replies below are written out member by member as the server writes them, on purpose apart
// from the table the client reads them by.
std::string PathOf(const pq::protocol::Endpoint& e) { return std::string(e.path); }
const std::string kAuth = PathOf(pq::protocol::kAuthDevice);
const std::string kWheel = PathOf(pq::protocol::kGetLuckyInfo);
const std::string kShop = PathOf(pq::protocol::kGetShopData);
const std::string kWebGift = PathOf(pq::protocol::kGetWebBgf);
const std::string kChest = PathOf(pq::protocol::kGetBoxCoolingTime);
const std::string kLife = PathOf(pq::protocol::kUpdateLife);
const std::string kInvite = PathOf(pq::protocol::kReqInstallReferrer);
const std::string kSpin = PathOf(pq::protocol::kGetLuckyDrawReward);
const std::string kFinish = PathOf(pq::protocol::kGetRewardByStar);
const std::string kDouble = PathOf(pq::protocol::kGetDoubleReward);
const std::string kTasks = PathOf(pq::protocol::kGetTaskInfo);
const std::string kChestOpen = PathOf(pq::protocol::kGetBoxReward);

// What the callbacks of one call saw, in order.
struct Calls {
  std::vector<std::string> seen;
  GameRoot::Action Act(std::string name) {
    return [this, name] { seen.push_back(name); };
  }
  GameRoot::IntCallback Int(std::string name) {
    return [this, name](std::int32_t v) { seen.push_back(name + ":" + std::to_string(v)); };
  }
  GameRoot::TextCallback Text(std::string name) {
    return [this, name](const std::string& v) { seen.push_back(name + ":" + v); };
  }
};

std::string Lang(int id) { return pq::LangManager::GetInstance().UpdateLang(id); }

// ---------------------------------------------------------------- the fixture

class GameRootTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(TestKeys().envelope.has_value());
    engine::PlayerPrefs::DeleteAll();
    logSink = engine::Log::AddSink([this](engine::LogLevel, std::string_view line) { logs.emplace_back(line); });
    NewServer();
  }
  void TearDown() override {
    engine::Log::RemoveSink(logSink);
    EngineTest::TearDown();
    server.reset();
    pq::DesktopHelper::Instance().JoinThreads();
    engine::PlayerPrefs::DeleteAll();
  }

  void NewServer() {
    server = std::make_unique<FakeHttpServer>(60);
    ASSERT_TRUE(server->ok());
    {
      std::lock_guard lock(routesMutex);
      once.clear();
      always.clear();
      always[kAuth] = FakeReply::Status(200, Reply(1, AuthData()));
      always[kWheel] = FakeReply::Status(200, Reply(1, WheelItems(7)));  // fewer than 8: start-up stops at S2
      always[kShop] = FakeReply::Status(200, Reply(1, ShopData()));
      always[kWebGift] = FakeReply::Status(200, Reply(1, {{"webGift", nullptr}}));
      always[kChest] = FakeReply::Status(200, Reply(1, {{"remainTime", "60000"}, {"openNum", 2}}));
      always[kLife] = FakeReply::Status(200, Reply(1, {{"physicalStrengthInfo", LifeInfo(27, 4000)}}));
    }
    server->SetHandler([this](const FakeRequest& r) {
      std::lock_guard lock(routesMutex);
      auto& queue = once[r.target];
      if (!queue.empty()) {
        FakeReply reply = queue.front();
        queue.pop_front();
        return reply;
      }
      auto it = always.find(r.target);
      return it != always.end() ? it->second : FakeReply::Status(200, Reply(1, json::object()));
    });
  }

  // A fresh engine and server for the next case of a table.
  void Restart() {
    engine_.reset();
    pq::DesktopHelper::Instance().JoinThreads();
    engine::PlayerPrefs::DeleteAll();
    logs.clear();
    NewServer();
    engine::EngineOptions options;
    options.seed = 42;
    engine_ = std::make_unique<engine::Engine>(options);
  }

  void Once(const std::string& path, FakeReply reply) {
    std::lock_guard lock(routesMutex);
    once[path].push_back(std::move(reply));
  }
  void Always(const std::string& path, FakeReply reply) {
    std::lock_guard lock(routesMutex);
    always[path] = std::move(reply);
  }

  // Installs the game against the fake server and loads the boot scene.
  void Boot(const std::function<void(pq::GameOptions&)>& tweak = {},
            std::function<std::optional<std::string>(const char*)> environment = {}) {
    pq::GameOptions options;
    pq::ClientConfig config;
    config.net.productionBaseUrl = server->BaseUrl();
    config.net.developmentBaseUrl = server->BaseUrl();
    config.net.crypto.rsaPublicKey = TestKeys().publicKey;
    options.config = config;
    options.scene.isLog = true;
    if (tweak) tweak(options);
    pq::InstallGame(E(), nullptr, options);
    pq::DesktopHelperSettings helper = pq::DesktopHelper::Instance().settings();
    helper.environment =
        environment ? environment : [](const char*) -> std::optional<std::string> { return std::nullopt; };
    pq::DesktopHelper::Instance().Configure(helper);
    E().scenes().LoadScene("Boot");
    Frames(1);
    root = GameRoot::Instance;
  }

  // Boots and waits until the start-up has settled (by default it stops after the wheel list).
  void BootSettled() {
    Boot();
    ASSERT_TRUE(root);
    ASSERT_TRUE(RunUntil([&] { return Count(kWheel) >= 1; }));
    Settle();
    ASSERT_TRUE(root->userManager->luckyPopupData) << "the start-up did not store the wheel";
  }

  bool RunUntil(const std::function<bool()>& done, double wallSeconds = 8) {
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wallSeconds));
    while (Clock::now() < end) {
      if (done()) return true;
      if (E().quitRequested()) return done();
      E().Advance(E().fixedStep());
    }
    return done();
  }
  // Lets every reply in flight arrive and its popups open.
  void Settle() {
    RunUntil([&] { return !E().pollersBusy(); });
    Frames(8);
    RunUntil([&] { return !E().pollersBusy(); });
    Frames(4);
  }

  size_t Count(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : server->Requests())
      if (r.target == path) ++n;
    return n;
  }
  std::vector<FakeRequest> RequestsTo(const std::string& path) const {
    std::vector<FakeRequest> out;
    for (const auto& r : server->Requests())
      if (r.target == path) out.push_back(r);
    return out;
  }

  pq::SceneBase* Host() const {
    GameObject* host = GameObject::Find("LevelScene");
    return host ? host->GetComponent<pq::SceneBase>() : nullptr;
  }
  std::vector<pq::RetryPopup*> RetryPopups() const {
    std::vector<pq::RetryPopup*> out;
    if (pq::SceneBase* host = Host())
      for (const auto& h : host->currentPopups)
        if (h.alive())
          if (auto* p = h->GetComponent<pq::RetryPopup>()) out.push_back(p);
    return out;
  }
  bool LoadingOpen() const {
    if (pq::SceneBase* host = Host())
      for (const auto& h : host->currentPopups)
        if (h.alive() && h->GetComponent<pq::LoadingPopup>()) return true;
    return false;
  }
  // "retry: <text>" or "prompt: <text>" for each open retry popup, oldest first.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (pq::RetryPopup* p : RetryPopups()) {
      bool retry = p->btn && p->btn->gameObject()->activeSelf();
      out.push_back(std::string(retry ? "retry: " : "prompt: ") + (p->tip ? p->tip->text : ""));
    }
    return out;
  }
  static void Press(engine::ui::Button* button) {
    ASSERT_TRUE(button);
    button->onClick.Invoke();
  }
  static void Press(pq::AnimatedButton* button) {
    ASSERT_TRUE(button);
    button->onClick().Invoke();
  }

  bool Logged(const std::string& part) const {
    for (const auto& l : logs)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<FakeHttpServer> server;
  std::mutex routesMutex;
  std::map<std::string, std::deque<FakeReply>> once;
  std::map<std::string, FakeReply> always;
  GameRoot* root = nullptr;
  std::vector<std::string> logs;
  int logSink = 0;
};

// ---------------------------------------------------------------- authentication and start-up

TEST_F(GameRootTest, AFreshStartAuthenticatesWithTheDeviceIdentityAndFillsThePlayerState) {
  Always(kWheel, FakeReply::Status(200, Reply(1, WheelItems(8))));
  Boot();
  ASSERT_TRUE(RunUntil([&] { return E().scenes().activeSceneName() == "HomeScene"; }));

  auto auth = RequestsTo(kAuth);
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_FALSE(auth[0].Header("token").has_value()) << "no session before authentication";
  json body = json::parse(PlainBody(auth[0]));
  ASSERT_TRUE(body["device"].is_string()) << "the device identity travels as a JSON string";
  EXPECT_EQ(body["device"].get<std::string>().size(), 32u);
  // Every later request carries the session token.
  for (const std::string& path : {kWheel, kShop, kWebGift, kChest}) {
    auto r = RequestsTo(path);
    ASSERT_EQ(r.size(), 1u) << path;
    EXPECT_EQ(r[0].Header("token"), "tok-1") << path;
  }

  GameRoot* live = GameRoot::Instance;
  ASSERT_TRUE(live);
  const pq::UserManager& um = *live->userManager;
  EXPECT_EQ(um.uid, "1001");
  EXPECT_EQ(um.token, "tok-1");
  EXPECT_EQ(um.currentNum, 28);
  EXPECT_EQ(um.life, 28);
  EXPECT_EQ(um.nextRecoveryCountDown, 90000);
  EXPECT_EQ(um.lifeCdTime, 90);
  EXPECT_EQ(um.reviveNum, 2);
  EXPECT_EQ(um.propPrice, 15);
  EXPECT_EQ(um.passLevel, 4);
  EXPECT_EQ(um.goldNum, 200);
  EXPECT_EQ(um.loadedNum, 8);
  EXPECT_EQ(um.luckyIcon.icons.size(), 8u);
  ASSERT_TRUE(um.storeInfo);
  EXPECT_EQ(um.storeInfo->cenDic.size(), 2u);  // the gold good and the physical good of use type 1
  EXPECT_EQ(engine::PlayerPrefs::GetInt("num_lives", -1), 28);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("luckyAdsCount", -1), 1);
  EXPECT_EQ(pq::CDTime::GetInstance()->chestCD, 60);
  // The wheel's clock keeps this player state's canLucky.
  pq::CDTime::GetInstance()->CheckLuckyCD(1);
  EXPECT_FALSE(um.canLucky);
  ASSERT_TRUE(RunUntil([&] { return um.canLucky; }));
  // The session token is never written to the log.
  EXPECT_TRUE(Logged("设备验证成功"));
  for (const auto& line : logs) EXPECT_EQ(line.find("tok-1"), std::string::npos) << line;
}

TEST_F(GameRootTest, AuthenticationFailuresFollowTheQuittingPolicy) {
  const std::string net20001 = "retry: " + Lang(20001), data20002 = "retry: " + Lang(20002);
  json noToken = AuthData();
  noToken["token"] = "";
  json emptyUser = AuthData();
  emptyUser["userInfo"] = json::object();
  json nullUser = AuthData();
  nullUser["userInfo"] = nullptr;
  json badLives = AuthData();
  badLives["appInfo"]["physicalStrengthInfo"]["currentNum"] = "many";
  json noPrice = AuthData();
  noPrice["appInfo"].erase("propPrice");
  noPrice["appInfo"]["reviveNum"] = nullptr;
  struct Case {
    const char* name;
    FakeReply reply;
    std::string shown;  // "" for nothing
    bool chainRuns;     // the finish callback ran: the wheel list is fetched
  } cases[] = {
      {"connection closed", FakeReply::Close(), net20001, false},
      {"HTTP 500", FakeReply::Status(500, Reply(1, AuthData())), net20001, false},
      {"refusal", FakeReply::Status(200, Reply(0, nullptr, "Go away")), "prompt: Go away", false},
      {"empty reply", FakeReply::Status(200, ""), data20002, false},
      {"object without members", FakeReply::Status(200, "{}"), data20002, false},
      {"no code", FakeReply::Status(200, R"({"message":"x"})"), "", false},
      {"null code", FakeReply::Status(200, R"({"code":null,"data":{}})"), "", false},
      {"no data", FakeReply::Status(200, R"({"code":1,"message":""})"), data20002, false},
      {"null data", FakeReply::Status(200, R"({"code":1,"data":null})"), data20002, false},
      {"empty data text", FakeReply::Status(200, R"({"code":1,"data":""})"), data20002, false},
      {"empty token", FakeReply::Status(200, Reply(1, noToken)), data20002, false},
      {"empty userInfo", FakeReply::Status(200, Reply(1, emptyUser)), data20002, false},
      {"null userInfo", FakeReply::Status(200, Reply(1, nullUser)), data20002, false},
      {"suspended", FakeReply::Status(200, Reply(1, AuthData("tok-1", 2))), "prompt: " + Lang(10009), false},
      {"not JSON", FakeReply::Status(200, "<html>busy</html>"), "", false},
      {"non-numeric lives", FakeReply::Status(200, Reply(1, badLives)), "", false},
      {"data as a JSON text", FakeReply::Status(200, json{{"code", "1"}, {"data", AuthData().dump()}}.dump()), "",
       true},
      {"optional app members absent or null", FakeReply::Status(200, Reply(1, noPrice)), "", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Once(kAuth, c.reply);
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Count(kAuth) >= 1; }));
    Settle();
    std::vector<std::string> expected;
    if (!c.shown.empty()) expected.push_back(c.shown);
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(Count(kWheel), c.chainRuns ? 1u : 0u);
    if (c.shown.empty()) continue;
    // Every authentication popup ends the application from its close button, cleanly.
    Press(RetryPopups().front()->closeBtn);
    EXPECT_TRUE(E().quitRequested());
    EXPECT_EQ(E().exitCode(), 0);
  }
}

TEST_F(GameRootTest, RetryingAFailedAuthenticationRepeatsItAndGoesOnWithTheStartUp) {
  Once(kAuth, FakeReply::Close());
  Boot();
  ASSERT_TRUE(RunUntil([&] { return RetryPopups().size() == 1; }));
  Press(RetryPopups().front()->btn);
  ASSERT_TRUE(RunUntil([&] { return Count(kWheel) == 1; }));
  Settle();
  EXPECT_EQ(Count(kAuth), 2u);
  EXPECT_TRUE(Shown().empty()) << "the retry popup closed itself";
  EXPECT_FALSE(E().quitRequested());
  auto auth = RequestsTo(kAuth);
  EXPECT_EQ(PlainBody(auth[0]), PlainBody(auth[1])) << "the same device identity both times";
}

TEST_F(GameRootTest, AnAccountBoundPlayerHasItsAvatarDownloadedAndStillStarts) {
  json data = AuthData("tok-1", 1);
  data["userInfo"]["avatar"] = server->BaseUrl() + "/avatar.png";
  Once(kAuth, FakeReply::Status(200, Reply(1, data)));
  Always("/avatar.png", FakeReply::Status(200, "\x89PNG\r\n\x1A\n"));  // a PNG signature: 8 bytes
  Boot();
  ASSERT_TRUE(RunUntil([&] { return root->userManager->avatarSprite != nullptr && Count(kWheel) == 1; }));
  EXPECT_EQ(root->userManager->status, 1);
  EXPECT_FALSE(root->userManager->avatar.has_value()) << "the avatar text is copied only for status 0";
  EXPECT_EQ(root->userManager->avatarSprite->encoded.size(), 8u);
  EXPECT_FALSE(RequestsTo("/avatar.png").front().Header("token").has_value());
}

TEST_F(GameRootTest, TheStartUpChainStopsWhereItsRulesSay) {
  json chestEmpty = {{"remainTime", ""}, {"openNum", 3}};
  struct Case {
    const char* name;
    json wheel;
    std::optional<FakeReply> wheelReply, chestReply;
    size_t shopRequests;
    bool home;
    std::string shown;
  } cases[] = {
      {"eight items reach home", WheelItems(8), {}, {}, 1, true, ""},
      {"seven items never fetch the shop", WheelItems(7), {}, {}, 0, false, ""},
      {"ten items fetch the shop once", WheelItems(10), {}, {}, 1, true, ""},
      {"an item type without icon stops the mapping", WheelItems(9, 3), {}, {}, 0, false, ""},
      {"a refused wheel list",
       {},
       FakeReply::Status(200, Reply(0, nullptr, "Closed today")),
       {},
       0,
       false,
       "prompt: Closed today"},
      {"a wheel list that fails", {}, FakeReply::Close(), {}, 0, false, "retry: " + Lang(20001)},
      {"an empty chest cooling time", WheelItems(8), {}, FakeReply::Status(200, Reply(1, chestEmpty)), 1, false, ""},
      {"a refused chest",
       WheelItems(8),
       {},
       FakeReply::Status(200, Reply(0, nullptr, "No chest")),
       1,
       false,
       "prompt: No chest"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.wheelReply)
      Once(kWheel, *c.wheelReply);
    else
      Always(kWheel, FakeReply::Status(200, Reply(1, c.wheel)));
    if (c.chestReply) Once(kChest, *c.chestReply);
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Count(kWheel) >= 1; }));
    Settle();
    E().Advance(1.5);  // the fade to the home scene takes one second
    Settle();
    EXPECT_EQ(Count(kShop), c.shopRequests);
    EXPECT_EQ(E().scenes().activeSceneName() == "HomeScene", c.home);
    GameRoot* live = GameRoot::Instance;
    ASSERT_TRUE(live);
    if (!c.wheelReply) {
      size_t items = c.wheel["items"].size();
      bool mappable = std::string(c.name).find("type") == std::string::npos;
      EXPECT_EQ(live->userManager->luckyIcon.icons.size(), mappable ? items : 2u);
      if (c.chestReply && c.shown.empty()) {
        EXPECT_EQ(live->userManager->boxOpenNum, 3);
      }
    }
    if (!c.home) {
      std::vector<std::string> expected;
      if (!c.shown.empty()) expected.push_back(c.shown);
      EXPECT_EQ(Shown(), expected);
      for (pq::RetryPopup* p : RetryPopups()) {
        Press(p->closeBtn);  // a start-up fetch's popup only closes
        EXPECT_FALSE(E().quitRequested());
      }
    }
  }
}

TEST_F(GameRootTest, AFailedChestFetchIsRetriedAndTheStartUpThenReachesHome) {
  Always(kWheel, FakeReply::Status(200, Reply(1, WheelItems(8))));
  Once(kChest, FakeReply::Status(503, "{}"));
  Boot();
  ASSERT_TRUE(RunUntil([&] { return RetryPopups().size() == 1; }));
  EXPECT_EQ(Shown(), std::vector<std::string>{"retry: " + Lang(20001)});
  Press(RetryPopups().front()->btn);
  ASSERT_TRUE(RunUntil([&] { return E().scenes().activeSceneName() == "HomeScene"; }));
  EXPECT_EQ(Count(kChest), 2u);
}

// ---------------------------------------------------------------- language and referrer

TEST_F(GameRootTest, TheFirstStartDetectsTheLanguageOnceAndLaterStartsDoNotAsk) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    int langOption;
    std::optional<int> stored;  // "Lang" before the start
    int expectLang, expectSystem;
  } cases[] = {
      {"Simplified Chinese", {{"LANG", "zh_CN.UTF-8"}}, -1, {}, 1, 1},
      {"Singapore", {{"LANG", "zh_SG"}}, -1, {}, 1, 1},
      {"Hong Kong", {{"LANG", "zh_HK.UTF-8"}}, -1, {}, 2, 2},
      {"LC_ALL wins over LANG", {{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "zh_TW.UTF-8"}}, -1, {}, 2, 2},
      {"French", {{"LANG", "fr_FR.UTF-8"}}, -1, {}, 0, 0},
      {"no locale", {}, -1, {}, 0, 0},
      {"the --lang option", {{"LANG", "zh_CN.UTF-8"}}, 2, {}, 2, 2},
      {"already stored", {{"LANG", "zh_CN.UTF-8"}}, -1, 2, 2, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.stored) pq::PlayerPrefsDataMgr::Instance().SaveValue<std::int32_t>("Lang", *c.stored);
    auto env = c.env;
    Boot([&](pq::GameOptions& o) { o.lang = c.langOption; },
         [env](const char* name) -> std::optional<std::string> {
           auto it = env.find(name);
           return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
         });
    Frames(2);
    ASSERT_TRUE(root);
    EXPECT_EQ(pq::PlayerPrefsDataMgr::Instance().LoadValue<std::int32_t>("Lang"), c.expectLang);
    EXPECT_EQ(root->systemLang, c.expectSystem);
  }
}

TEST_F(GameRootTest, TheInstallReferrerIsReportedOnceBothTokenAndReferrerExist) {
  struct Case {
    const char* name;
    std::optional<FakeReply> reply;
    bool alreadyReported;
    std::string firstFlag;  // "InstallReferrerIsFirst"
    size_t reports;
    bool stored;
  } cases[] = {
      {"a success", FakeReply::Status(200, R"({"code":1,"message":"","data":{}})"), false, "", 1, true},
      {"a refusal still counts", FakeReply::Status(200, R"({"code":0,"message":"dup"})"), false, "", 1, true},
      {"an empty reply stores nothing", FakeReply::Status(200, ""), false, "", 1, false},
      {"a non-numeric code stores nothing", FakeReply::Status(200, R"({"code":"yes"})"), false, "", 1, false},
      {"a network failure stores nothing", FakeReply::Close(), false, "", 1, false},
      {"reported before", {}, true, "", 0, true},
      {"the first-flag set", {}, false, "0", 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.alreadyReported) pq::PlayerPrefsDataMgr::Instance().SaveValue("IsHaveRefer", true);
    if (!c.firstFlag.empty()) engine::PlayerPrefs::SetString("InstallReferrerIsFirst", c.firstFlag);
    if (c.reply) Once(kInvite, *c.reply);
    Boot([](pq::GameOptions& o) { o.referrer = R"({"utm_source":"friend"})"; });
    ASSERT_TRUE(RunUntil([&] { return Count(kWheel) >= 1; }));
    // The referrer comes from the helper's thread whenever that thread runs.
    ASSERT_TRUE(RunUntil([&] { return c.alreadyReported || root->referInfo->Load() != nullptr; }));
    Settle();
    EXPECT_EQ(Count(kInvite), c.reports);
    EXPECT_EQ(pq::PlayerPrefsDataMgr::Instance().LoadValue<bool>("IsHaveRefer"), c.stored);
    EXPECT_TRUE(Shown().empty()) << "the report shows nothing";
    if (c.reports == 1) {
      EXPECT_EQ(PlainBody(RequestsTo(kInvite)[0]), R"({"callbackData":"{\"utm_source\":\"friend\"}"})");
      EXPECT_TRUE(Logged("已持有"));
    }
    EXPECT_EQ(root->referInfo->Load() != nullptr, !c.alreadyReported) << "the query runs only when not reported";
  }
}

TEST_F(GameRootTest, TheReferrerReportWaitsForWhicheverOfTokenAndReferrerComesLast) {
  // The referrer first: authentication answers late.
  FakeReply slow = FakeReply::Status(200, Reply(1, AuthData()));
  slow.delaySeconds = 0.3;
  Once(kAuth, slow);
  Boot([](pq::GameOptions& o) { o.referrer = "early"; });
  ASSERT_TRUE(RunUntil([&] { return root->referInfo->Load() != nullptr; }));
  EXPECT_FALSE(root->userManager->token.has_value());
  EXPECT_EQ(Count(kInvite), 0u);
  ASSERT_TRUE(RunUntil([&] { return Count(kInvite) == 1; }));
  EXPECT_EQ(PlainBody(RequestsTo(kInvite)[0]), R"({"callbackData":"early"})");

  // The token first: the referrer comes later, from another thread.
  Restart();
  Boot();
  ASSERT_TRUE(RunUntil([&] { return root->userManager->token.has_value(); }));
  Settle();
  EXPECT_EQ(Count(kInvite), 0u);
  std::shared_ptr<GameRoot::ReferInfoSlot> slot = root->referInfo;
  std::thread helper([slot] { slot->Store("late"); });
  helper.join();
  ASSERT_TRUE(RunUntil([&] { return Count(kInvite) == 1; }));
  EXPECT_EQ(PlainBody(RequestsTo(kInvite)[0]), R"({"callbackData":"late"})");
}

// ---------------------------------------------------------------- the facade's failure policy

enum class Pop { None, Network, Abnormal, Message };

struct Outcome {
  Pop popup = Pop::None;
  std::vector<std::string> calls;
};

// One facade method: how to call it, its endpoint, the data of a good reply, two replies it
// cannot read, and what each kind of reply must lead to.
struct Method {
  std::string name;
  std::string path;
  std::function<void(GameRoot&, Calls&)> call;
  json good;
  std::string missingMember, nonNumeric;  // whole replies
  Outcome network, refusal, noData, emptyData, emptyReply, success;
  std::function<void(const pq::UserManager&)> checkSuccess;
};

std::string WithData(const json& data) { return Reply(1, data); }

std::vector<Method> Methods() {
  json wheel = WheelItems(2);
  json spin = {{"itemId", 1}, {"todayNum", 2}, {"rewardNum", 50}, {"assetsVO", Assets(250, 31)}};
  json life = {{"physicalStrengthInfo", LifeInfo(12, 1999)}};
  json start = {{"physicalStrengthInfo", LifeInfo(25, 5000)}, {"num", 7}};
  json finish = {{"assetsVO", Assets(230, 32)}, {"reward", 30}, {"diamondNum", 2}, {"aSign", 9}};
  json doubled = {{"doubleReward", 60}, {"assetsVO", Assets(290, 32)}};
  json offer = {{"maxNum", 3}, {"stepsPrice", 10}, {"currentNum", 1}};
  json tasks = {{"achievementTasks", {Task(1, 5, 5)}}, {"dayTasks", {Task(2, 0, 3)}}};
  json props = {{"num", 2}, {"userPropVO", {{{"propId", 1}, {"propNum", 4}}}}};
  json bought = {{"Props", {{"propId", 1}, {"propNum", 3}}}, {"assetsVO", Assets(1, 20)}};
  json used = {{"userPropVO", {{{"propId", 1}, {"propNum", 1}}}}};
  json activation = {
      {"requireBigTurntable", 5}, {"requireLogin", true}, {"currentBigTurntable", 1}, {"currentIsLogin", false}};
  json gift = {{"webGift", {{"isActivation", "TRUE"}, {"imgUrl", "http://127.0.0.1:9/a.gif"}, {"webViewType", 2}}}};
  json box = {{"assetsVO", Assets(210, 30)}, {"remainTime", "3600000"}, {"openNum", 3}, {"reward", 20}};

  auto without = [](json j, const char* key) {
    j.erase(key);
    return WithData(j);
  };
  auto set = [](json j, const json::json_pointer& at, json value) {
    j[at] = std::move(value);
    return WithData(j);
  };
  using P = json::json_pointer;
  const Outcome net{Pop::Network, {}}, msg{Pop::Message, {}}, bad{Pop::Abnormal, {}}, none{Pop::None, {}};

  pq::TaskItemData task;
  task.taskId = 1;
  pq::CurrencyStoreltemData item;
  item.goodsId = "g1";
  item.currentVodNum = 1;

  return {
      {"GetLuckyInfo",
       kWheel,
       [](GameRoot& r, Calls& c) {
         r.GetLuckyInfo(
             [&c](const pq::LuckyPopupData& d) { c.seen.push_back("success:" + std::to_string(d.luckyItems.size())); });
       },
       wheel,
       set(wheel, P("/items/0"), {{"itemId", 1}, {"type", 1}, {"number", 1}}),
       set(wheel, P("/maxCount"), "five"),
       net,
       msg,
       bad,
       none,
       none,
       {Pop::None, {"success:2"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.luckyPopupData->maxCount, 5);
         EXPECT_EQ(um.luckyPopupData->luckyItems.back().type, 4);
       }},
      {"GetLuckyReward",
       PathOf(pq::protocol::kGetLuckyDrawReward),
       [](GameRoot& r, Calls& c) { r.GetLuckyReward(c.Act("success"), c.Act("fail")); },
       spin,
       without(spin, "todayNum"),
       set(spin, P("/itemId"), "x"),
       net,
       msg,
       none,
       none,
       none,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.goldNum, 250);
         EXPECT_EQ(um.luckyPopupData->rewardNum, 50);
         EXPECT_EQ(um.luckyPopupData->currentCount, 2);
       }},
      {"GetShopData",
       kShop,
       [](GameRoot& r, Calls& c) { r.GetShopData(c.Act("success"), c.Act("fail")); },
       ShopData(),
       without(ShopData(), "adList"),
       set(ShopData(), P("/goldList/0/goodsNum"), "many"),
       net,
       msg,
       bad,
       none,
       none,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.storeInfo->goldDic.size(), 1u);
         EXPECT_EQ(um.storeInfo->cenDic.size(), 2u);
       }},
      {"GetBuyGoods",
       PathOf(pq::protocol::kGetBuyGoods),
       [item](GameRoot& r, Calls& c) { r.GetBuyGoods(item, c.Int("success"), c.Act("fail"), c.Act("defFail")); },
       {{"assetsVO", Assets(100, 5)}, {"vdoNum", 3}},
       WithData({{"physicalStrengthInfo", {{"currentNum", 3}}}}),
       WithData({{"vdoNum", "lots"}}),
       {Pop::Network, {"fail"}},
       {Pop::Message, {"defFail"}},
       none,
       {Pop::None, {"success:0"}},
       none,
       {Pop::None, {"success:3"}},
       [](const pq::UserManager& um) { EXPECT_EQ(um.diamondNum, 5); }},
      {"GetBoxCoolingTime",
       kChest,
       [](GameRoot& r, Calls& c) { r.GetBoxCoolingTime(c.Text("success"), c.Act("fail")); },
       {{"remainTime", "60000"}, {"openNum", 2}},
       WithData({{"remainTime", "60000"}}),
       WithData({{"remainTime", "60000"}, {"openNum", "two"}}),
       {Pop::Network, {"fail"}},
       msg,
       bad,
       bad,
       none,
       {Pop::None, {"success:60000"}},
       [](const pq::UserManager& um) { EXPECT_EQ(um.boxOpenNum, 2); }},
      {"GetBoxReward",
       PathOf(pq::protocol::kGetBoxReward),
       [](GameRoot& r, Calls& c) { r.GetBoxReward(c.Text("success"), c.Text("fail")); },
       box,
       without(box, "remainTime"),
       set(box, P("/assetsVO/goldNum"), "x"),
       net,
       {Pop::Message, {"fail:Nope"}},
       bad,
       bad,
       none,
       {Pop::None, {"success:3600000"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.chestReward, 20);
         EXPECT_EQ(um.boxOpenNum, 3);
       }},
      {"UpdateLife",
       kLife,
       [](GameRoot& r, Calls& c) { r.UpdateLife(c.Int("success")); },
       life,
       WithData({{"physicalStrengthInfo", {{"currentNum", 3}}}}),
       set(life, P("/physicalStrengthInfo/currentNum"), "x"),
       net,
       msg,
       bad,
       none,
       bad,
       {Pop::None, {"success:1999"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.life, 12);
         EXPECT_EQ(um.lifeCdTime, 1);
         EXPECT_EQ(um.nextRecoveryCountDown, 1999);
       }},
      {"StartGame",
       PathOf(pq::protocol::kStartGame),
       [](GameRoot& r, Calls& c) { r.StartGame(c.Act("success")); },
       start,
       without(start, "num"),
       set(start, P("/num"), "seven"),
       net,
       msg,
       bad,
       bad,
       bad,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.playNum, 7);
         EXPECT_EQ(engine::PlayerPrefs::GetInt("num_lives", -1), 25);
       }},
      {"GetRewardByStar",
       PathOf(pq::protocol::kGetRewardByStar),
       [](GameRoot& r, Calls& c) {
         r.GetRewardByStar(
             12, 3,
             [&c](std::array<std::int32_t, 2> v) {
               c.seen.push_back("success:" + std::to_string(v[0]) + "," + std::to_string(v[1]));
             },
             c.Act("fail"));
       },
       finish,
       without(finish, "aSign"),
       set(finish, P("/reward"), "x"),
       {Pop::Network, {"fail"}},
       msg,
       bad,
       bad,
       bad,
       {Pop::None, {"success:30,2"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.aSign, 9);
         EXPECT_EQ(um.rewardGold, 30);
         EXPECT_EQ(um.rewardDia, 2);
         EXPECT_EQ(um.passLevel, 5);
       }},
      {"GetDoubleReward",
       PathOf(pq::protocol::kGetDoubleReward),
       [](GameRoot& r, Calls& c) { r.GetDoubleReward(c.Int("success")); },
       doubled,
       without(doubled, "assetsVO"),
       set(doubled, P("/doubleReward"), "x"),
       net,
       msg,
       bad,
       none,
       bad,
       {Pop::None, {"success:60"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.aSign, -1);
         EXPECT_EQ(um.goldNum, 290);
       }},
      {"GetCheckIncreaseSteps",
       PathOf(pq::protocol::kGetCheckIncreaseSteps),
       [](GameRoot& r, Calls& c) { r.GetCheckIncreaseSteps(c.Act("success"), c.Act("fail")); },
       offer,
       without(offer, "stepsPrice"),
       set(offer, P("/maxNum"), "x"),
       {Pop::Network, {"fail"}},
       {Pop::Message, {"fail"}},
       bad,
       bad,
       none,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) { EXPECT_EQ(um.checkIncreaseSteps->stepsPrice, 10); }},
      {"GetIncreaseSteps",
       PathOf(pq::protocol::kGetIncreaseSteps),
       [](GameRoot& r, Calls& c) {
         r.userManager->checkIncreaseSteps = std::make_shared<pq::CheckIncreaseSteps>(pq::CheckIncreaseSteps{3, 10, 1});
         r.GetIncreaseSteps(1, c.Act("success"), c.Act("fail"));
       },
       {{"vdoNum", 2}},
       WithData({{"other", 1}}),
       WithData({{"vdoNum", "x"}}),
       net,
       {Pop::None, {"fail"}},
       bad,
       bad,
       none,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) { EXPECT_EQ(um.checkIncreaseSteps->currentNum, 2); }},
      {"GetTaskInfo",
       PathOf(pq::protocol::kGetTaskInfo),
       [](GameRoot& r, Calls& c) { r.GetTaskInfo(c.Act("success"), c.Act("fail")); },
       tasks,
       without(tasks, "dayTasks"),
       set(tasks, P("/dayTasks/0/taskId"), "x"),
       {Pop::Network, {"fail"}},
       msg,
       none,
       none,
       none,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.allTask->achievementTasks.size(), 1u);
         EXPECT_TRUE(um.allTask->CheckTaskRedDot());
       }},
      {"GetTaskReward",
       PathOf(pq::protocol::kGetTaskReward),
       [task](GameRoot& r, Calls& c) { r.GetTaskReward(task, c.Act("success")); },
       {{"assetsVO", Assets(220, 30)}},
       WithData({{"assetsVO", {{"goldNum", 1}}}}),
       set({{"assetsVO", Assets(1, 1)}}, P("/assetsVO/goldNum"), "x"),
       net,
       {Pop::Message, {"success"}},
       bad,
       none,
       none,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) { EXPECT_EQ(um.goldNum, 220); }},
      {"GetPropsNum",
       PathOf(pq::protocol::kGetPropsNum),
       [](GameRoot& r, Calls& c) { r.GetPropsNum(c.Act("success"), c.Act("fail")); },
       props,
       without(props, "userPropVO"),
       set(props, P("/userPropVO/0/propNum"), "x"),
       net,
       msg,
       bad,
       bad,
       none,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.num, 2);
         EXPECT_EQ(um.allProp.SelPropNum(1), 4);
       }},
      {"GetBuyProp",
       PathOf(pq::protocol::kGetBuyProp),
       [](GameRoot& r, Calls& c) {
         r.userManager->allProp.props = {{1, 0}, {2, 0}};
         r.GetBuyProp(1, 4, c.Int("success"), c.Act("fail"));
       },
       bought,
       without(bought, "Props"),
       set(bought, P("/Props/propNum"), "x"),
       net,
       msg,
       bad,
       none,
       none,
       {Pop::None, {"success:3"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.allProp.SelPropNum(1), 3);
         EXPECT_EQ(um.allProp.SelPropNum(2), 0);
         EXPECT_EQ(um.diamondNum, 20);
         EXPECT_EQ(um.goldNum, 200) << "gold is not taken from a prop purchase";
       }},
      {"GetUseProp",
       PathOf(pq::protocol::kGetUseProp),
       [](GameRoot& r, Calls& c) {
         r.userManager->allProp.props = {{1, 2}};
         r.GetUseProp(1, c.Int("success"));
       },
       used,
       WithData({{"userPropVO", json::array()}}),
       set(used, P("/userPropVO/0/propNum"), "x"),
       net,
       msg,
       bad,
       bad,
       none,
       {Pop::None, {"success:1"}},
       [](const pq::UserManager& um) { EXPECT_EQ(um.allProp.SelPropNum(1), 1); }},
      {"GetActivationInfo",
       PathOf(pq::protocol::kGetActivationInfo),
       [](GameRoot& r, Calls& c) { r.GetActivationInfo(c.Act("success"), c.Act("fail")); },
       activation,
       R"({"code":1,"message":"","data":null})",
       set(activation, P("/requireBigTurntable"), "x"),
       {Pop::Network, {"fail"}},
       {Pop::Message, {"success"}},
       none,
       {Pop::None, {"success"}},
       none,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) {
         EXPECT_EQ(um.activationInfo->requireBigTurntable, 5);
         EXPECT_FALSE(um.activationInfo->GetLoginState());
       }},
      {"GetWeb",
       PathOf(pq::protocol::kGetWeb),
       [](GameRoot& r, Calls& c) { r.GetWeb(c.Text("success")); },
       {{"webUrl", "http://127.0.0.1:9/page"}},
       WithData({{"other", 1}}),
       WithData({{"webUrl", nullptr}}),
       net,
       msg,
       bad,
       bad,
       bad,
       {Pop::None, {"success:http://127.0.0.1:9/page"}},
       [](const pq::UserManager& um) { EXPECT_EQ(um.webUrl, "http://127.0.0.1:9/page"); }},
      {"GetWebBgf",
       kWebGift,
       [](GameRoot& r, Calls& c) { r.GetWebBgf(c.Act("success")); },
       gift,
       WithData({{"other", 1}}),
       set(gift, P("/webGift/webViewType"), "x"),
       net,
       msg,
       bad,
       bad,
       bad,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) {
         EXPECT_TRUE(um.isActivation);
         EXPECT_EQ(um.webViewType, 2);
         EXPECT_EQ(um.activationGifUrl(), "http://127.0.0.1:9/a.gif");
       }},
      {"Cancellation",
       PathOf(pq::protocol::kCancellation),
       [](GameRoot& r, Calls& c) { r.Cancellation(c.Act("finish"), c.Act("fail")); },
       json::object(),
       R"({"message":"no code"})",
       R"({"code":"one"})",
       {Pop::Network, {"fail"}},
       {Pop::Message, {"fail"}},
       {Pop::None, {"finish"}},
       {Pop::None, {"finish"}},
       {Pop::Abnormal, {"fail"}},
       {Pop::None, {"finish"}},
       [](const pq::UserManager& um) {
         ASSERT_TRUE(um.storeInfo);
         EXPECT_EQ(um.token, "tok-1");
       }},
      {"UserLogin",
       PathOf(pq::protocol::kBindingLogin),
       [](GameRoot& r, Calls& c) {
         pq::RepLoginBodyInfo body;
         body.account = "g-1";
         body.accountType = 2;
         r.UserLogin(body, c.Act("success"), c.Act("fail"));
       },
       {{"userInfo", UserInfo("tok-2", 1)}},
       WithData({{"userInfo", {{"uid", "1001"}}}}),
       set({{"userInfo", UserInfo("tok-2", 1)}}, P("/userInfo/status"), "x"),
       {Pop::Network, {"fail"}},
       {Pop::Message, {"fail"}},
       bad,
       bad,
       net,
       {Pop::None, {"success"}},
       [](const pq::UserManager& um) { EXPECT_EQ(um.token, "tok-1") << "authenticated again after the login"; }},
  };
}

TEST_F(GameRootTest, EveryServerOperationFollowsItsFailurePolicy) {
  const std::string shownFor[] = {"", "retry: " + Lang(20001), "retry: " + Lang(20002), "prompt: Nope"};
  for (const Method& m : Methods()) {
    std::string refusal = json{{"code", 0}, {"message", "Nope"}, {"data", m.good}}.dump();
    std::string goodReply = WithData(m.good);
    struct Situation {
      const char* name;
      FakeReply reply;
      Outcome expect;
    } situations[] = {
        {"connection closed", FakeReply::Close(), m.network},
        {"HTTP 500", FakeReply::Status(500, goodReply), m.network},
        {"refusal", FakeReply::Status(200, refusal), m.refusal},
        {"code 1 without data", FakeReply::Status(200, R"({"code":1,"message":""})"), m.noData},
        {"code 1 with empty data", FakeReply::Status(200, R"({"code":1,"message":"","data":{}})"), m.emptyData},
        {"empty reply", FakeReply::Status(200, ""), m.emptyReply},
        {"not JSON", FakeReply::Status(200, "<html>oops</html>"), {}},
        {"a member missing", FakeReply::Status(200, m.missingMember), {}},
        {"a non-numeric integer", FakeReply::Status(200, m.nonNumeric), {}},
        {"success", FakeReply::Status(200, goodReply), m.success},
    };
    if (m.name == "GetActivationInfo") situations[7].expect = {Pop::Abnormal, {"success"}};  // its data is null
    for (auto& s : situations) {
      SCOPED_TRACE(m.name + ": " + s.name);
      Restart();
      BootSettled();
      if (HasFatalFailure()) return;
      size_t before = Count(m.path);
      Always(m.path, FakeReply::Status(200, goodReply));  // what a retry gets
      Once(m.path, s.reply);
      Calls calls;
      m.call(*root, calls);
      ASSERT_TRUE(RunUntil([&] { return Count(m.path) > before; })) << "no request was sent";
      Settle();

      std::vector<std::string> expected;
      if (s.expect.popup != Pop::None) expected.push_back(shownFor[int(s.expect.popup)]);
      EXPECT_EQ(Shown(), expected);
      EXPECT_EQ(calls.seen, s.expect.calls);
      bool overlayStays = m.name == "Cancellation" && std::string(s.name) == "empty reply";
      EXPECT_EQ(LoadingOpen(), overlayStays) << "the loading overlay";
      if (std::string(s.name) == "success" && m.checkSuccess) m.checkSuccess(*root->userManager);

      // A retry repeats the same call: the same request body, and the call then succeeds.
      if (s.expect.popup == Pop::Network || s.expect.popup == Pop::Abnormal) {
        calls.seen.clear();
        Press(RetryPopups().back()->btn);
        ASSERT_TRUE(RunUntil([&] { return Count(m.path) > before + 1; })) << "Retry sent nothing";
        Settle();
        auto sent = RequestsTo(m.path);
        EXPECT_EQ(PlainBody(sent[before]), PlainBody(sent[before + 1]));
        EXPECT_EQ(calls.seen, m.success.calls) << "after Retry";
        EXPECT_FALSE(E().quitRequested());
      }
      // The facade's prompts only close.
      if (s.expect.popup == Pop::Message) {
        Press(RetryPopups().back()->closeBtn);
        Frames(2);
        EXPECT_FALSE(E().quitRequested());
        EXPECT_TRUE(Shown().empty());
      }
    }
  }
}

// ---------------------------------------------------------------- the facade's own rules

TEST_F(GameRootTest, ALevelStartIsSentOnceWhileItsReplyIsAwaited) {
  BootSettled();
  const std::string path = PathOf(pq::protocol::kStartGame);
  Always(path, FakeReply::Status(200, WithData({{"physicalStrengthInfo", LifeInfo(25, 5000)}, {"num", 7}})));
  size_t before = Count(path);
  Calls calls;
  root->StartGame(calls.Act("first"));
  root->StartGame(calls.Act("second"));  // a tap that got through while the first is on its way
  Settle();
  EXPECT_EQ(Count(path), before + 1);
  EXPECT_EQ(calls.seen, std::vector<std::string>{"first"});

  // Once it has come back, failed or not, the next start goes out.
  Once(path, FakeReply::Status(500, "down"));
  root->StartGame(calls.Act("third"));
  Settle();
  EXPECT_EQ(Count(path), before + 2);
  root->StartGame(calls.Act("fourth"));
  Settle();
  EXPECT_EQ(Count(path), before + 3);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"first", "fourth"}));
}

TEST_F(GameRootTest, FacadeRulesThatDependOnTheStoredState) {
  // A spin before any wheel data: the network popup, nothing sent.
  BootSettled();
  root->userManager->luckyPopupData.reset();
  Calls calls;
  size_t spins = Count(kSpin);
  root->GetLuckyReward(calls.Act("success"), calls.Act("fail"));
  Settle();
  EXPECT_EQ(Count(kSpin), spins);
  EXPECT_EQ(Shown(), std::vector<std::string>{"retry: " + Lang(20001)});

  // Winning the last wheel item gives 5 lives whatever the reply says, and no currencies.
  Restart();
  BootSettled();
  int lastId = root->userManager->luckyPopupData->luckyItems.back().id;
  root->userManager->activationInfo = std::make_shared<pq::ActivationInfo>();
  Once(kSpin, FakeReply::Status(200, WithData({{"itemId", lastId},
                                               {"todayNum", 3},
                                               {"rewardNum", 99},
                                               {"physicalStrengthInfo", LifeInfo(30, 0)}})));
  root->GetLuckyReward(calls.Act("spun"), nullptr);
  ASSERT_TRUE(RunUntil([&] { return !calls.seen.empty(); }));
  EXPECT_EQ(root->userManager->luckyPopupData->rewardNum, 5);
  EXPECT_EQ(root->userManager->life, 30);
  EXPECT_EQ(root->userManager->goldNum, 200);
  EXPECT_EQ(root->userManager->activationInfo->currentBigTurntable, 1);
  auto spin = RequestsTo(kSpin);
  EXPECT_EQ(PlainBody(spin.back()), R"({"frequency":1})");

  // The double reward's level: (passLevel mod 301) - 1.
  for (auto [pass, expected] : std::initializer_list<std::pair<int, int>>{{12, 11}, {301, -1}, {302, 0}}) {
    root->userManager->passLevel = pass;
    root->userManager->aSign = 4;
    size_t before = Count(kDouble);
    root->GetDoubleReward(nullptr);
    ASSERT_TRUE(RunUntil([&] { return Count(kDouble) > before; }));
    EXPECT_EQ(json::parse(PlainBody(RequestsTo(kDouble).back()))["playLevel"], expected);
  }

  // A finish reply without data raises the level at once, and its Retry raises it again.
  Restart();
  BootSettled();
  root->userManager->playNum = 5;
  Once(kFinish, FakeReply::Status(200, R"({"code":1,"message":""})"));
  root->GetRewardByStar(4, 3, nullptr, nullptr);
  ASSERT_TRUE(RunUntil([&] { return RetryPopups().size() == 1; }));
  EXPECT_EQ(root->userManager->passLevel, 5);
  Press(RetryPopups().front()->btn);
  ASSERT_TRUE(RunUntil([&] { return Count(kFinish) == 2; }));
  Settle();
  EXPECT_EQ(root->userManager->passLevel, 6);
  for (const auto& r : RequestsTo(kFinish)) EXPECT_EQ(PlainBody(r), R"({"playLevel":4,"num":"1001#5","starNum":3})");

  // A shop list that lists one goodsId twice in the centre list stores nothing.
  json shop = ShopData();
  shop["diamondList"] = {Good("g1", 1)};
  auto stored = root->userManager->storeInfo;
  Once(kShop, FakeReply::Status(200, WithData(shop)));
  size_t shops = Count(kShop);
  root->GetShopData(calls.Act("shop"), nullptr);
  ASSERT_TRUE(RunUntil([&] { return Count(kShop) > shops; }));
  Settle();
  EXPECT_EQ(root->userManager->storeInfo, stored);

  // Tasks whose daily list is null, and a gift entry that is null.
  Once(kTasks, FakeReply::Status(200, WithData({{"achievementTasks", json::array()}, {"dayTasks", nullptr}})));
  root->GetTaskInfo(nullptr, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Shown().size() == 1; }));
  EXPECT_EQ(Shown().back(), "retry: " + Lang(20002));
  root->userManager->isActivation = true;
  Once(kWebGift, FakeReply::Status(200, WithData({{"webGift", nullptr}})));
  calls.seen.clear();
  root->GetWebBgf(calls.Act("gift"));
  ASSERT_TRUE(RunUntil([&] { return !calls.seen.empty(); }));
  EXPECT_FALSE(root->userManager->isActivation);

  // A reply that breaks off keeps what its earlier steps stored, and does nothing after.
  Once(kChestOpen, FakeReply::Status(200, WithData({{"assetsVO", Assets(210, 30)}, {"openNum", 3}, {"reward", 20}})));
  calls.seen.clear();
  root->userManager->chestReward = 0;
  root->GetBoxReward(calls.Text("opened"), calls.Text("refused"));
  ASSERT_TRUE(RunUntil([&] { return root->userManager->goldNum == 210; }));
  Settle();
  EXPECT_TRUE(calls.seen.empty());
  EXPECT_EQ(root->userManager->chestReward, 0);
  EXPECT_EQ(PlainBody(RequestsTo(kChestOpen).back()), R"({"num":"1001#0"})");

  // A chest reply "code" is compared as text: "1" passes, 1.0 is a refusal.
  Once(kChest, FakeReply::Status(200, R"({"code":"1","message":"","data":{"remainTime":"5","openNum":9}})"));
  calls.seen.clear();
  root->GetBoxCoolingTime(calls.Text("cool"), nullptr);
  ASSERT_TRUE(RunUntil([&] { return !calls.seen.empty(); }));
  EXPECT_EQ(calls.seen, std::vector<std::string>{"cool:5"});
  EXPECT_EQ(root->userManager->boxOpenNum, 9);
}

TEST_F(GameRootTest, PopupsNeedTheHostAndTheTopCanvasButTheirAbsenceBreaksNothing) {
  BootSettled();
  root->ShowSmallTip(10006);
  Frames(1);
  GameObject* tip = GameObject::Find("SmallTip(Clone)");
  if (!tip) tip = GameObject::Find("SmallTip");
  ASSERT_TRUE(tip) << "the tip is placed under TopCanvas";
  EXPECT_TRUE(tip->IsChildOf(GameObject::Find("TopCanvas")));

  engine::Destroy(GameObject::Find("LevelScene"));
  Frames(1);
  root->ShowPrompt("lost", false);
  Calls calls;
  root->GetBuyGoods(pq::CurrencyStoreltemData{}, calls.Int("bought"), nullptr, nullptr);
  ASSERT_TRUE(RunUntil([&] { return !calls.seen.empty(); })) << "without a host the purchase goes without overlay";
  EXPECT_TRUE(Logged("no popup host"));
}

}  // namespace
