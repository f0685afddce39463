// The gift page in the game, headless, against the real server on loopback: the popup that
// holds the web view, what it asks of the view, and what each of the page's links does. The
// page's links are injected through the automation command "webMessage" (a headless run has
// no helper program to show the page).
#include <gtest/gtest.h>

#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/unit/ChildProcess.h"
#include "tests/unit/ScreenArtefacts.h"
#include "tests/unit/ServerTestClient.h"
#include "tests/unit/VirtualDisplay.h"

namespace {

using json = nlohmann::json;
using pqtest::Child;

// The colour of the gift page's cards (assets/server/web/gift/index.html).
constexpr uint32_t kPageCard = 0xFFF4D6;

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

  // Adverts load quickly, so that the home scene's banner is up soon. The game speaks
  // Traditional Chinese (from the first run on; the window test's run keeps it).
  void StartClient() {
    std::ofstream(dir / "ad-behaviour.json") << json{{"*", {{"*", {{"loadSeconds", 0.2}, {"seconds", 2}}}}}}.dump();
    client = std::make_unique<Child>(
        PQ_CLIENT_EXE,
        std::vector<std::string>{"--headless", "--automation", "--seed", "7", "--data-dir", (dir / "client").string(),
                                 "--config", (dir / "client.json").string(), "--server",
                                 "http://127.0.0.1:" + std::to_string(server->Port()), "--ad-behaviour",
                                 (dir / "ad-behaviour.json").string(), "--lang", "2"},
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
  void ActivateGift() {
    StartClient();
    ASSERT_FALSE(AdvanceUntil(20, [](const json& s) { return s.value("scene", "") == "HomeScene"; }).empty());
    const json tree = client->Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.value("name", "") == "PayPalBtn") giftButton = o["rect"];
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
  }

  void OpenGiftPage() {
    ActivateGift();
    if (HasFatalFailure()) return;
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
  json giftButton;  // where the home scene's gift button is, in canvas units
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
  EXPECT_EQ(view["language"], "zh-TW") << "the page is not asked for in the game's language";
  // Headless, the screen is the canvas: 1080 × 1920 points.
  EXPECT_EQ(view["frame"], json({{"x", 0}, {"y", 192}, {"width", 1080}, {"height", 1728}}));
  // What a headless run shows where the page would be (looked at, kept as an artefact).
  const auto artefacts = pqtest::ArtefactDir().parent_path() / "webview";
  std::filesystem::create_directories(artefacts);
  Advance(0.5);
  const auto png = artefacts / "web-popup-headless-tc.png";
  ASSERT_TRUE(
      client->Ask({{"cmd", "screenshot"}, {"path", png.string()}, {"width", 540}, {"height", 960}}).value("ok", false));
  EXPECT_GT(pqtest::Colours(png), 20u);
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

// "login" opens the account popup by its template path. Where no account popup is registered
// the popup host opens nothing for that path and logs it: the page closes either way, and the
// account popup, or the host's line naming its path, shows that it was asked for.
TEST_F(WebPopupE2ETest, TheLoginLinkClosesThePageAndAsksForTheAccountPopup) {
  OpenGiftPage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WebMessage({{"message", "pebblequest://login"}}).value("ok", false));
  json after = AdvanceUntil(5, [](const json& s) { return s["webViews"].empty() && !HasPopup(s, "WebPopup"); });
  ASSERT_FALSE(after.empty());
  Advance(1);
  json state = State();
  const std::string popups = state["popups"].dump();
  const bool opened = popups.find("AccountPopup(Clone)") != std::string::npos;
  const bool asked = ClientLog().find("cannot open \"Popups/AccountPopup\"") != std::string::npos;
  EXPECT_TRUE(opened || asked) << popups;
  if (!opened) {
    EXPECT_EQ(popups.find("Popup(Clone)"), std::string::npos) << "another screen came instead: " << popups;
  }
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

// ---- in a window ----

// A picture of an X display, from xwd's dump of it (24 or 32 bits a pixel, red, green and
// blue in the low three bytes); false when the dump is not of that kind.
bool XwdToPng(const std::filesystem::path& xwd, const std::filesystem::path& png, std::string& error) {
  std::ifstream in(xwd, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto field = [&](int i) -> uint32_t {
    if (bytes.size() < static_cast<size_t>(4 * i + 4)) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  };
  const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
  const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
  if ((bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0) {
    error = "not a dump of 24 or 32 bits a pixel: " + std::to_string(bitsPerPixel) + " bits";
    return false;
  }
  const size_t start = headerSize + 12 * static_cast<size_t>(colours);
  if (bytes.size() < start + static_cast<size_t>(bytesPerLine) * height) {
    error = "a short dump";
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t step = bitsPerPixel / 8;
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * bytesPerLine + step * x;
      uint32_t v = 0;
      for (uint32_t k = 0; k < step; ++k) v |= uint32_t(p[byteOrder == 0 ? k : step - 1 - k]) << (8 * k);
      static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] = 0xFF000000u | (v & 0xFFFFFFu);
    }
  bool ok = IMG_SavePNG(s, png.c_str()) == 0;
  if (!ok) error = IMG_GetError();
  SDL_FreeSurface(s);
  return ok;
}

// The share of the pixels of `png` in rows [top, bottom) that have the colour `rgb` (give or
// take a little).
double ShareOf(const std::filesystem::path& png, uint32_t rgb, int top, int bottom) {
  SDL_Surface* raw = IMG_Load(png.c_str());
  if (!raw) return 0;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return 0;
  long hits = 0, all = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, s->h); ++y)
    for (int x = 0; x < s->w; ++x) {
      uint32_t v = static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x];
      auto near = [](uint32_t a, uint32_t b) { return std::abs(int(a & 0xFF) - int(b & 0xFF)) <= 6; };
      ++all;
      if (near(v >> 16, rgb >> 16) && near(v >> 8, rgb >> 8) && near(v, rgb)) ++hits;
    }
  SDL_FreeSurface(s);
  return all ? double(hits) / all : 0;
}

bool Runs(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// The game in a real window on a virtual display: the gift button opens the popup, and the
// page, drawn by the helper program, shows inside the game's window below the popup's bar.
// The display is :93 (this test's own number), 540 × 960, the window filling it.
TEST_F(WebPopupE2ETest, InAWindowThePageShowsInsideTheGameBelowThePopupsBar) {
  if (!pqtest::VirtualDisplay::Available()) GTEST_SKIP() << "needs Xvfb, xdotool and xwd (packages-test.txt)";
  ActivateGift();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(giftButton.is_object());
  pqtest::VirtualDisplay screen(93, "540x960x24");
  ASSERT_TRUE(screen.ok()) << screen.error();
  const std::string display = screen.name();

  std::ofstream(dir / "ad-behaviour.json") << json{{"*", {{"*", {{"fill", false}}}}}}.dump();
  Child game(PQ_CLIENT_EXE,
             {"--data-dir", (dir / "client").string(), "--config", (dir / "client.json").string(), "--server",
              "http://127.0.0.1:" + std::to_string(server->Port()), "--ad-behaviour",
              (dir / "ad-behaviour.json").string(), "--width", "540", "--height", "960"},
             {"DISPLAY=" + display, "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy"},
             (dir / "window.err").string());
  ASSERT_TRUE(game.ok());
  const std::string env = "DISPLAY=" + display + " ";
  // The window at the display's corner, the canvas at half size: a canvas point (x, y) is at
  // (x / 2, (1920 - y) / 2).
  const int tapX = static_cast<int>((giftButton["x"].get<double>() + giftButton["w"].get<double>() / 2) / 2);
  const int tapY = static_cast<int>((1920 - giftButton["y"].get<double>() - giftButton["h"].get<double>() / 2) / 2);
  std::this_thread::sleep_for(std::chrono::seconds(6));  // the boot screen and the fade into the home scene
  ASSERT_TRUE(Runs(env + "xdotool mousemove " + std::to_string(tapX) + " " + std::to_string(tapY) + " click 1"));

  // The page's card colour fills much of the area below the bar once the page is drawn.
  const auto artefacts = pqtest::ArtefactDir().parent_path() / "webview";
  std::filesystem::create_directories(artefacts);
  const auto png = artefacts / "gift-page-in-window.png";
  double share = 0;
  for (int i = 0; i < 40 && share < 0.05; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string error;
    ASSERT_TRUE(Runs(env + "xwd -root -silent -out " + (dir / "screen.xwd").string()));
    ASSERT_TRUE(XwdToPng(dir / "screen.xwd", png, error)) << error;
    share = ShareOf(png, kPageCard, 96, 960);
  }
  std::stringstream log;
  log << std::ifstream(dir / "window.err").rdbuf();
  EXPECT_GE(share, 0.05) << "the page did not show below the bar; picture: " << png << "\n" << log.str();
  EXPECT_LT(ShareOf(png, kPageCard, 0, 96), 0.01) << "the page covers the popup's bar";

  // The page is a window inside the game's window, placed over all but the top tenth.
  FILE* tree = ::popen((env + "xwininfo -root -tree 2>/dev/null").c_str(), "r");
  ASSERT_NE(tree, nullptr);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, tree)) text += buffer;
  ::pclose(tree);
  EXPECT_NE(text.find("540x864+0+96"), std::string::npos) << text;

  // The helper programs of this game: the page's, while the page is open.
  const pid_t gamePid = game.pid();
  auto helperPid = [gamePid]() -> pid_t {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      // Processes end while they are listed: reading the command line of one that has gone
      // fails (and throws from a stream), which only means it is not the helper.
      std::string cmdline;
      try {
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        cmdline.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      } catch (const std::exception&) {
        continue;
      }
      std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
      if (cmdline.find("pebblequest-webview") != std::string::npos &&
          cmdline.find("--parent-pid " + std::to_string(gamePid) + " ") != std::string::npos)
        return static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
    }
    return 0;
  };
  auto helperAlive = [&helperPid] { return helperPid() != 0; };
  EXPECT_TRUE(helperAlive()) << "no helper program of this game";

  // A tap on the page's wheel card: the helper hands the link to the game, which closes the
  // page and opens the wheel in its place.
  const int cardY = 96 + 338;  // the first card's middle, 338 points into the page
  ASSERT_TRUE(Runs(env + "xdotool mousemove 270 " + std::to_string(cardY) + " click 1"));
  const auto after = artefacts / "after-wheel-link.png";
  double left = 1;
  for (int i = 0; i < 20 && left > 0.01; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string error;
    ASSERT_TRUE(Runs(env + "xwd -root -silent -out " + (dir / "screen.xwd").string()));
    ASSERT_TRUE(XwdToPng(dir / "screen.xwd", after, error)) << error;
    left = ShareOf(after, kPageCard, 96, 960);
  }
  EXPECT_LE(left, 0.01) << "the page stayed after its wheel link; picture: " << after;

  bool stopped = false;
  for (int i = 0; i < 60 && !(stopped = !helperAlive()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(stopped) << "the helper outlived the page";

  // The page again (the back key closes the wheel first); then the game dies, and its helper with it.
  ASSERT_TRUE(Runs(env + "xdotool key Escape"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(Runs(env + "xdotool mousemove " + std::to_string(tapX) + " " + std::to_string(tapY) + " click 1"));
  bool again = false;
  for (int i = 0; i < 100 && !(again = helperAlive()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(again) << "the gift button did not open the page again";

  // The helper dies under the page: the game goes on, its close button still closes the popup,
  // and the gift button opens the page with a new helper.
  const pid_t first = helperPid();
  ASSERT_GT(first, 0);
  ::kill(first, SIGKILL);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(game.Wait(0.1), -1) << "the game ended with its helper";
  ASSERT_TRUE(Runs(env + "xdotool mousemove 490 48 click 1"));  // the bar's close button
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto home = artefacts / "after-helper-died-and-close.png";
  std::string error;
  ASSERT_TRUE(Runs(env + "xwd -root -silent -out " + (dir / "screen.xwd").string()));
  ASSERT_TRUE(XwdToPng(dir / "screen.xwd", home, error)) << error;
  EXPECT_LT(ShareOf(home, 0x2C1B4D, 96, 960), 0.2) << "the popup stayed open; picture: " << home;
  ASSERT_TRUE(Runs(env + "xdotool mousemove " + std::to_string(tapX) + " " + std::to_string(tapY) + " click 1"));
  pid_t second = 0;
  for (int i = 0; i < 100 && (second = helperPid()) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(second, 0) << "no new helper for the page opened again";
  EXPECT_NE(second, first);
  game.Signal(SIGKILL, 10);
  bool gone = false;
  for (int i = 0; i < 60 && !(gone = !helperAlive()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(gone) << "the helper outlived the game";
}

// The gift page as the server serves it, drawn by a browser of its own (headless Chromium) in
// each of the game's languages: its cards show, and every link on it is one of the game's
// scheme, one per thing the page leads to.
TEST(GiftPageTest, DrawnByABrowserItShowsItsCardsAndEveryLinkIsOneOfTheGamesScheme) {
  pqtest::TestServer server;
  ASSERT_TRUE(server.Running());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  pqtest::HttpResult page = pqtest::HttpCall(server.Port(), "GET", "/gift/index.html?uid=100001");
  ASSERT_EQ(page.status, 200);
  std::set<std::string> links;
  const std::regex href(R"(href="([^"]*)\")");
  for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), href); it != std::sregex_iterator(); ++it)
    links.insert((*it)[1]);
  EXPECT_EQ(links, (std::set<std::string>{"pebblequest://spin", "pebblequest://task", "pebblequest://login",
                                          "pebblequest://webgf", "pebblequest://close"}));
  const std::regex src(R"(src="([^"]*)\")");
  for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), src); it != std::sregex_iterator(); ++it) {
    SCOPED_TRACE((*it)[1].str());
    EXPECT_EQ(pqtest::HttpCall(server.Port(), "GET", "/gift/" + (*it)[1].str()).status, 200);
  }

  if (!Runs("command -v chromium")) GTEST_SKIP() << "needs chromium (packages-test.txt) for the pictures";
  const auto artefacts = pqtest::ArtefactDir().parent_path() / "webview";
  std::filesystem::create_directories(artefacts);
  const auto profile = std::filesystem::temp_directory_path() / ("pq-chromium-" + std::to_string(::getpid()));
  for (const char* lang : {"en", "zh-CN", "zh-TW"}) {
    SCOPED_TRACE(lang);
    const auto png = artefacts / ("gift-page-chromium-" + std::string(lang) + ".png");
    std::filesystem::remove(png);
    const std::string command =
        "timeout 60 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
        "--user-data-dir=" +
        profile.string() + " --window-size=540,960 --screenshot=" + png.string() + " '" + base +
        "/gift/index.html?uid=100001&lang=" + lang + "'";
    ASSERT_TRUE(Runs(command)) << command;
    ASSERT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(pqtest::Colours(png), 50u) << "a blank page";
    EXPECT_GT(ShareOf(png, kPageCard, 0, 960), 0.10) << "the page's cards do not show";
  }
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
}

}  // namespace
