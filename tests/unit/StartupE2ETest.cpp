// The game's session start, end to end: the real server (keygen, then serve on a loopback
// port) and the headless client as child processes, the client driven through the automation
// channel. From a fresh data directory the client authenticates, runs the start-up chain and
// reaches the home scene with the player state filled; a second start keeps the uid and does
// not ask for the language again. The time from starting the client to the home scene is
// printed (a figure, not a limit).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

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

}  // namespace
