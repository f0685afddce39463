// The gift page in the game, headless, against the real server on loopback: the popup that
// holds the web view, what it asks of the view, and what each of the page's links does. The
// page's links are injected through the automation command "webMessage" (a headless run has
// no helper program to show the page).
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/unit/ChildProcess.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using json = nlohmann::json;
using pqtest::Child;

class WebPopupE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = std::filesystem::temp_directory_path() / ("pq-web-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The shipped rules, with a gift card that any guest may activate at once.
    json rules = json::parse(std::ifstream(std::filesystem::path(PQ_ASSETS_DIR) / "server" / "rules.json"));
    rules["gift"]["requiredSpins"] = 0;
    rules["gift"]["loginRequired"] = false;
    std::ofstream(dir / "rules.json") << rules.dump();
    server = std::make_unique<pqtest::TestServer>(
        "sqlite", [this](pqserver::ServerConfig& c) { c.rulesFile = dir / "rules.json"; });
    ASSERT_TRUE(server->Running());
    std::ofstream(dir / "client.json")
        << json{{"rsaPublicKeyFile", (server->Dir().Path() / "data" / "rsa_public.b64").string()}}.dump();
  }
  void TearDown() override {
    client.reset();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Adverts load quickly, so that the home scene's banner is up soon.
  void StartClient() {
    std::ofstream(dir / "ad-behaviour.json") << json{{"*", {{"*", {{"loadSeconds", 0.2}, {"seconds", 2}}}}}}.dump();
    client = std::make_unique<Child>(
        PQ_CLIENT_EXE,
        std::vector<std::string>{"--headless", "--automation", "--seed", "7", "--data-dir", (dir / "client").string(),
                                 "--config", (dir / "client.json").string(), "--server",
                                 "http://127.0.0.1:" + std::to_string(server->Port()), "--ad-behaviour",
                                 (dir / "ad-behaviour.json").string()},
        std::vector<std::string>{}, (dir / "client.err").string());
    ASSERT_TRUE(client->ok());
  }
  std::string ClientLog() {
    std::stringstream text;
    text << std::ifstream(dir / "client.err").rdbuf();
    return text.str();
  }

  json State() { return client->Ask({{"cmd", "state"}}); }
  void Advance(double seconds) { client->Ask({{"cmd", "advance"}, {"seconds", seconds}}); }

  template <class Ready>
  json AdvanceUntil(double seconds, Ready ready) {
    auto deadline = pqtest::Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (pqtest::Clock::now() < deadline) {
      json state = State();
      if (!state.value("ok", false)) return json::object();
      if (ready(state)) return state;
      Advance(0.05);
    }
    return json::object();
  }

  static bool HasPopup(const json& state, const std::string& name) {
    // The popup stacks as automation reports them: a list of names per scene.
    std::string all = state["popups"].dump();
    return all.find(name) != std::string::npos;
  }

  // The gift card activated on the server as the gift-card popup's activate button does it (by
  // asking for the page), then the game started again: its gift button now opens the page.
  void OpenGiftPage() {
    StartClient();
    ASSERT_FALSE(AdvanceUntil(20, [](const json& s) { return s.value("scene", "") == "HomeScene"; }).empty());
    std::stringstream device;
    device << std::ifstream(dir / "client" / "device-id").rdbuf();
    std::string identity = device.str();
    while (!identity.empty() && (identity.back() == '\n' || identity.back() == '\r')) identity.pop_back();
    if (identity.front() != '"') identity = '"' + identity + '"';
    pqtest::GameClient game = server->Client();
    json auth = game.AuthDevice(identity);
    ASSERT_EQ(auth.value("code", 0), 1) << auth.dump();
    json web = game.Get("/levelGame/user/getWeb", auth["data"]["token"]).Json();
    ASSERT_EQ(web.value("code", 0), 1) << web.dump();
    pageUrl = web["data"]["webUrl"];

    ASSERT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
    EXPECT_EQ(client->Wait(10), 0);
    StartClient();
    json home = AdvanceUntil(20, [](const json& s) {
      return s.value("scene", "") == "HomeScene" && s["userManager"].value("isActivation", false);
    });
    ASSERT_FALSE(home.empty()) << "the game did not read the activated gift card back";
    Advance(1.5);  // the fade into the home scene is over
    // The home scene's banner: the networks may still be loading as it comes up.
    bannerAtHome = !AdvanceUntil(10, [](const json& s) { return s["ads"]["banner"].is_object(); }).empty();

    ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", "PayPalBtn"}}).value("ok", false));
    json open = AdvanceUntil(
        10, [](const json& s) { return s["webViews"].size() == 1 && s["webViews"][0].value("loads", 0) == 1; });
    ASSERT_FALSE(open.empty()) << "the gift page was not loaded in a web view\n" << ClientLog();
    view = open["webViews"][0];
    opened = open;
  }

  json WebMessage(const json& request) {
    json r = request;
    r["cmd"] = "webMessage";
    return client->Ask(r);
  }

  std::filesystem::path dir;
  std::unique_ptr<pqtest::TestServer> server;
  std::unique_ptr<Child> client;
  std::string pageUrl;
  bool bannerAtHome = false;
  json view;
  json opened;
};

TEST_F(WebPopupE2ETest, TheGiftPageOpensOverAllButTheTopTenthAndTheBannerGivesWayUntilItCloses) {
  OpenGiftPage();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(HasPopup(opened, "WebPopup(Clone)")) << opened["popups"].dump();
  EXPECT_EQ(view["url"], pageUrl);
  EXPECT_NE(pageUrl.find("/gift/index.html"), std::string::npos) << pageUrl;
  EXPECT_TRUE(view["visible"].get<bool>());
  EXPECT_EQ(view["schemes"], json::array({"pebblequest"}));
  EXPECT_EQ(view["helper"], "headless");
  // Headless, the screen is the canvas: 1080 × 1920 points.
  EXPECT_EQ(view["frame"], json({{"x", 0}, {"y", 192}, {"width", 1080}, {"height", 1728}}));
  ASSERT_TRUE(bannerAtHome) << "no banner on the home scene to hide";
  EXPECT_TRUE(opened["ads"]["banner"].is_null()) << "the banner stays over the page";

  // The refresh button reloads; the close button closes the page and brings the banner back.
  ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", "RefreshBtn"}}).value("ok", false));
  json reloaded = AdvanceUntil(
      3, [](const json& s) { return s["webViews"].size() == 1 && s["webViews"][0].value("reloads", 0) == 1; });
  EXPECT_FALSE(reloaded.empty()) << "the refresh button did not reload the page";
  ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", "CloseBtn"}}).value("ok", false));
  json closed = AdvanceUntil(5, [](const json& s) { return s["webViews"].empty() && !HasPopup(s, "WebPopup"); });
  ASSERT_FALSE(closed.empty()) << "the close button left the page open";
  json banner = AdvanceUntil(10, [](const json& s) { return s["ads"]["banner"].is_object(); });
  EXPECT_FALSE(banner.empty()) << "the banner did not come back after the page closed";
}

// Each link of the page closes it and leads where its first word (spin, login, task, webgf,
// in that order) says.
TEST_F(WebPopupE2ETest, EachLinkOfThePageClosesItAndOpensWhatItsFirstWordNames) {
  struct Case {
    const char* message;
    const char* opens;  // the popup expected after the page, or "" for none
  };
  const Case cases[] = {
      {"pebblequest://spin", "LuckyPopup(Clone)"},
      {"pebblequest://spinwin", "LuckyPopup(Clone)"},
      {"pebblequest://dotask", "TaskPopup(Clone)"},
      {"pebblequest://task-login-spin", "LuckyPopup(Clone)"},  // spin is tested first
      {"pebblequest://webgf-task", "TaskPopup(Clone)"},        // task comes before webgf
      {"", ""},
      {"pebblequest://", ""},
      {"pebblequest://nothing", ""},
  };
  OpenGiftPage();
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    json state = State();
    if (!HasPopup(state, "WebPopup(Clone)")) {
      ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", "PayPalBtn"}}).value("ok", false));
      ASSERT_FALSE(
          AdvanceUntil(
              10, [](const json& s) { return s["webViews"].size() == 1 && s["webViews"][0].value("loads", 0) == 1; })
              .empty())
          << State()["popups"].dump() << "\n"
          << ClientLog();
    }
    ASSERT_TRUE(WebMessage({{"message", c.message}}).value("ok", false));
    json after = AdvanceUntil(5, [&](const json& s) {
      return s["webViews"].empty() && !HasPopup(s, "WebPopup(Clone)") && (!*c.opens || HasPopup(s, c.opens));
    });
    ASSERT_FALSE(after.empty()) << "after " << c.message << ": " << State()["popups"].dump();
    // Back to the bare home scene: the back key closes the popup opened (once it has loaded).
    json bare = AdvanceUntil(10, [&](const json& s) {
      if (s["popups"].dump().find("Popup(Clone)") == std::string::npos) return true;
      client->Ask({{"cmd", "back"}});
      Advance(0.5);
      return false;
    });
    ASSERT_FALSE(bare.empty()) << State()["popups"].dump();
  }
}

// "login" opens the account popup by its template path. This branch has no account popup
// registered, and the popup host opens nothing for a path it does not know (it logs the path):
// the page still closes, and no other screen comes instead.
TEST_F(WebPopupE2ETest, TheLoginLinkClosesThePageAndAsksForTheAccountPopup) {
  OpenGiftPage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WebMessage({{"message", "pebblequest://login"}}).value("ok", false));
  json after = AdvanceUntil(5, [](const json& s) { return s["webViews"].empty() && !HasPopup(s, "WebPopup"); });
  ASSERT_FALSE(after.empty());
  Advance(1);
  json state = State();
  EXPECT_EQ(state["popups"].dump().find("Popup(Clone)"), std::string::npos) << state["popups"].dump();
}

// "webgf" asks the server for the gift entry again; the page closes in the answer's callback, so
// a page that closes shows that the server answered.
TEST_F(WebPopupE2ETest, TheGiftRefreshLinkClosesThePageAfterTheServerAnswered) {
  OpenGiftPage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WebMessage({{"message", "pebblequest://webgf"}}).value("ok", false));
  json after = AdvanceUntil(5, [](const json& s) { return s["webViews"].empty() && !HasPopup(s, "WebPopup"); });
  ASSERT_FALSE(after.empty()) << "the page stayed open";
  EXPECT_TRUE(after["userManager"].value("isActivation", false));
}

// The view's own close request removes the view and leaves the popup open; the close button
// afterwards only closes the popup: the banner stays hidden (it comes back with the view only).
TEST_F(WebPopupE2ETest, TheViewsCloseRequestRemovesOnlyTheViewAndThenTheCloseButtonOnlyThePopup) {
  OpenGiftPage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WebMessage({{"close", true}}).value("ok", false));
  json viewGone = AdvanceUntil(3, [](const json& s) { return s["webViews"].empty(); });
  ASSERT_FALSE(viewGone.empty()) << "the close request left the view";
  EXPECT_TRUE(HasPopup(viewGone, "WebPopup(Clone)")) << "the popup closed with its view";
  EXPECT_FALSE(WebMessage({{"message", "pebblequest://spin"}}).value("ok", true)) << "a message without a view";

  ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", "CloseBtn"}}).value("ok", false));
  json closed = AdvanceUntil(5, [](const json& s) { return !HasPopup(s, "WebPopup"); });
  ASSERT_FALSE(closed.empty());
  Advance(2);
  json state = State();
  EXPECT_EQ(state["popups"].dump().find("Popup(Clone)"), std::string::npos) << state["popups"].dump();
  EXPECT_TRUE(state["ads"]["banner"].is_null()) << "the banner came back without the view";
}

}  // namespace
