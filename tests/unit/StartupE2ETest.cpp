// The game's session start, end to end: the real server (keygen, then serve on a loopback
// port) and the headless client as child processes, the client driven through the automation
// channel. From a fresh data directory the client authenticates, runs the start-up chain and
// reaches the home scene with the player state filled; a second start keeps the uid and does
// not ask for the language again. The time from starting the client to the home scene is
// printed (a figure, not a limit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

using pqtest::Child;
using pqtest::ProgramDir;

class StartupE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A child that has gone must show up as a failed write, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    dir = std::filesystem::temp_directory_path() / ("pq-startup-e2e-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    serverExe = (ProgramDir() / "pebblequest-server").string();
    ASSERT_TRUE(std::filesystem::exists(serverExe)) << "build pebblequest-server first: " << serverExe;

    int rc = std::system((serverExe + " keygen --data-dir " + (dir / "server").string() + " > /dev/null 2>&1").c_str());
    ASSERT_EQ(rc, 0) << "keygen failed";
    server = std::make_unique<Child>(serverExe, std::vector<std::string>{"serve", "--data-dir", (dir / "server").string(),
                                                                         "--listen", "127.0.0.1:0", "--log-level", "warn"});
    ASSERT_TRUE(server->ok());
    auto line = server->ReadLine(15);
    ASSERT_TRUE(line.has_value()) << "the server printed no address";
    const std::string prefix = "listening on ";
    ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
    baseUrl = line->substr(prefix.size());

    std::ofstream(dir / "client.json") << json{{"rsaPublicKeyFile", (dir / "server" / "rsa_public.b64").string()}}.dump();
  }
  void TearDown() override {
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::unique_ptr<Child> StartClient(const std::vector<std::string>& env, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--headless", "--automation", "--seed", "7", "--data-dir", (dir / "client").string(),
                                     "--config", (dir / "client.json").string(), "--server", baseUrl};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(PQ_CLIENT_EXE, args, env);
  }

  // Advances the client in small steps until the home scene is loaded; the last state, or
  // an empty object after `seconds` of real time.
  json WaitForHome(Child& client, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
      json state = client.Ask({{"cmd", "state"}});
      if (!state.value("ok", false)) return json::object();
      if (state.value("scene", "") == "HomeScene") return state;
      client.Ask({{"cmd", "advance"}, {"seconds", 0.05}});
    }
    return json::object();
  }

  std::filesystem::path dir;
  std::string serverExe;
  std::string baseUrl;
  std::unique_ptr<Child> server;
};

TEST_F(StartupE2ETest, FreshStartReachesHomeWithThePlayerStateAndASecondStartKeepsTheUid) {
  // First start: a Simplified Chinese desktop and an install referrer to report.
  auto started = Clock::now();
  auto client = StartClient({"LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"}, {"--referrer", "utm_source=e2e"});
  ASSERT_TRUE(client->ok());
  json home = WaitForHome(*client, 20);
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ASSERT_EQ(home.value("scene", ""), "HomeScene") << "the start-up chain did not reach the home scene";
  std::printf("[ figure ] process start to HomeScene (headless, loopback server): %.3f s\n", seconds);
  RecordProperty("startToHomeSeconds", std::to_string(seconds));

  const json& um = home["userManager"];
  EXPECT_TRUE(um["hasToken"].get<bool>());
  std::string uid = um["uid"];
  EXPECT_NE(uid, "0");
  EXPECT_EQ(um["status"], 0);
  EXPECT_GT(um["life"].get<int>(), 0);
  EXPECT_EQ(um["currentNum"], um["life"]);
  EXPECT_GE(um["luckyItems"].size(), 8u);
  EXPECT_EQ(um["luckyIcon"].size(), um["luckyItems"].size());
  EXPECT_EQ(um["luckyPopupData"]["luckyItems"].size(), um["luckyItems"].size());
  ASSERT_TRUE(um["storeInfo"].is_object());
  EXPECT_FALSE(um["storeInfo"]["cenDic"].empty());
  EXPECT_EQ(home["root"]["systemLang"], 1);

  // The referrer report runs beside the chain; give it a moment.
  json prefs;
  for (int i = 0; i < 40; ++i) {
    prefs = client->Ask({{"cmd", "prefs"}})["prefs"];
    if (prefs.contains("IsHaveRefer")) break;
    client->Ask({{"cmd", "advance"}, {"seconds", 0.05}});
  }
  EXPECT_EQ(prefs.value("IsHaveRefer", 0), 1) << prefs.dump();
  EXPECT_EQ(prefs.value("Lang", 0), 1 + 7919) << "Lang is kept with the preference offset";
  EXPECT_EQ(prefs.value("num_lives", -1), um["currentNum"].get<int>());
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);

  // Second start from the same data directory, now on a French desktop: same player, and the
  // stored language is neither asked for nor changed.
  client = StartClient({"LC_ALL=", "LC_MESSAGES=", "LANG=fr_FR.UTF-8"});
  ASSERT_TRUE(client->ok());
  home = WaitForHome(*client, 20);
  ASSERT_EQ(home.value("scene", ""), "HomeScene");
  EXPECT_EQ(home["userManager"]["uid"], uid);
  EXPECT_EQ(home["root"]["systemLang"], 0);
  EXPECT_EQ(client->Ask({{"cmd", "prefs"}})["prefs"].value("Lang", 0), 1 + 7919);
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

TEST_F(StartupE2ETest, AServerThatIsGoneOffersTheQuittingRetryPopupAndItsCloseButtonEndsTheRunCleanly) {
  server.reset();  // nobody listens at the address any more
  auto client = StartClient({});
  ASSERT_TRUE(client->ok());
  json popup;
  for (int i = 0; i < 200 && popup.is_null(); ++i) {
    client->Ask({{"cmd", "advance"}, {"seconds", 0.05}});
    json state = client->Ask({{"cmd", "state"}});
    for (const json& host : state["popups"])
      if (host["host"] == "LevelScene" && !host["popups"].empty()) popup = host["popups"][0];
  }
  ASSERT_EQ(popup, "RetryPopup(Clone)");
  json text = client->Ask({{"cmd", "text"}, {"id", 20001}});
  json tree = client->Ask({{"cmd", "tree"}});
  EXPECT_NE(tree.dump().find(text["text"].get<std::string>()), std::string::npos) << "the popup shows text 20001";

  // The close button of an authentication popup ends the application, with status 0.
  std::string closePath;
  for (const json& o : tree["objects"]) {
    std::string path = o.value("path", "");
    if (path.find("RetryPopup(Clone)") != std::string::npos && o.value("name", "") == "CloseBtn") closePath = path;
  }
  ASSERT_FALSE(closePath.empty()) << "no close button in the retry popup";
  EXPECT_TRUE(client->Ask({{"cmd", "tap"}, {"name", closePath}}).value("ok", false));
  client->Ask({{"cmd", "advance"}, {"seconds", 0.1}});
  EXPECT_EQ(client->Wait(10), 0);
}

}  // namespace
