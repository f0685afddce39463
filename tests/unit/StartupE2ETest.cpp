// The game's session start, end to end: the real server (keygen, then serve on a loopback
// port) and the headless client as child processes, the client driven through the automation
// channel. From a fresh data directory the client authenticates, runs the start-up chain and
// reaches the home scene with the player state filled; a second start keeps the uid and does
// not ask for the language again. Without a usable server key the boot screen and standard
// error say why nothing happens. The time from starting the client to the home scene is
// printed (a figure, not a limit).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameE2E.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

class StartupE2ETest : public pqtest::GameE2ETest {};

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
  std::string closePath = FindPath(*client, "RetryPopup(Clone)", "CloseBtn");
  ASSERT_FALSE(closePath.empty()) << "no close button in the retry popup";
  EXPECT_TRUE(client->Ask({{"cmd", "tap"}, {"name", closePath}}).value("ok", false));
  client->Ask({{"cmd", "advance"}, {"seconds", 0.1}});
  EXPECT_EQ(client->Wait(10), 0);
}

TEST_F(StartupE2ETest, WithoutAUsableServerKeyTheBootScreenAndStandardErrorSaySoInThePlayersLanguage) {
  std::ofstream(dir / "bad-key.json") << json{{"rsaPublicKey", "bm90IGEga2V5"}}.dump();  // "not a key"
  struct Case {
    const char* name;
    std::vector<std::string> config;  // none: the shipped configuration, which names no key
    int lang;
  };
  for (const Case& c : {Case{"no key, Traditional Chinese", {}, 2},
                        Case{"a key that is not one, English", {"--config", (dir / "bad-key.json").string()}, 0},
                        Case{"no key, Simplified Chinese", {}, 1}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "client");
    std::vector<std::string> args = {"--headless", "--automation",
                                     "--seed",     "7",
                                     "--data-dir", (dir / "client").string(),
                                     "--server",   baseUrl,
                                     "--lang",     std::to_string(c.lang)};
    args.insert(args.end(), c.config.begin(), c.config.end());
    const std::string errFile = (dir / "client.err").string();
    pqtest::Child client(PQ_CLIENT_EXE, args, {}, errFile);
    ASSERT_TRUE(client.ok());
    EXPECT_TRUE(client.Ask({{"cmd", "advance"}, {"seconds", 3}}).value("ok", false));

    std::string expected = client.Ask({{"cmd", "text"}, {"id", 20003}, {"lang", c.lang}}).value("text", "");
    ASSERT_FALSE(expected.empty());
    json tree = client.Ask({{"cmd", "tree"}});
    EXPECT_EQ(tree.value("scene", ""), "Boot");
    std::string shown;
    bool loading = false;
    for (const json& o : tree["objects"]) {
      if (o.value("name", "") == "ServerKeyNoticeText") shown = o.value("text", "");
      if (o.value("name", "") == "LoadingText") loading = true;
    }
    EXPECT_EQ(shown, expected) << "the boot screen names the problem";
    EXPECT_FALSE(loading) << "and does not pretend to be loading";
    EXPECT_TRUE(client.Ask({{"cmd", "quit"}}).value("ok", false));
    EXPECT_EQ(client.Wait(10), 0);

    std::ifstream in(errFile);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("[error] client configuration:"), std::string::npos) << err;
    EXPECT_NE(err.find("no request to the server can be sealed"), std::string::npos) << err;
    EXPECT_NE(err.find("--config"), std::string::npos) << "the line says how to give the key: " << err;
  }
}

}  // namespace
