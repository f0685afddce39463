// Deep links in the running game, against the real server: a link kept back until the device
// is authenticated, and a link handed over by a second game process on the same data.
#include <string>

#include "tests/unit/GameE2E.h"

namespace pqtest {
namespace {

class DeepLinkE2ETest : public GameE2ETest {
 protected:
  // Whether the "LevelScene" host of the state shows `popup`.
  static bool HostShows(const json& state, const std::string& popup) {
    for (const json& host : state.value("popups", json::array()))
      if (host.value("host", "") == "LevelScene")
        for (const json& name : host.value("popups", json::array()))
          if (name == popup) return true;
    return false;
  }
};

TEST_F(DeepLinkE2ETest, ALinkBeforeAuthenticationOpensAfterItOnlyTheLast) {
  auto client = StartClient({}, {"pebblequest://task"});
  ASSERT_TRUE(client->ok());
  // No frame has run since the first: the server has not answered the authentication yet.
  ASSERT_TRUE(client->Ask({{"cmd", "openUrl"}, {"url", "PebbleQuest://SPIN?From=Mail"}}).value("ok", false));
  json early = client->Ask({{"cmd", "state"}});
  EXPECT_EQ(early["links"]["active"], false);
  EXPECT_EQ(early["links"]["deferLink"], "PebbleQuest://SPIN?From=Mail");
  EXPECT_EQ(early["userManager"]["hasToken"], false);

  json home = AdvanceUntil(*client, 30, [](const json& s) {
    return s.value("scene", "") == "HomeScene" && HostShows(s, "LuckyPopup(Clone)");
  });
  ASSERT_FALSE(home.empty()) << "the wheel did not open in the home scene";
  EXPECT_TRUE(home["links"]["active"].get<bool>());
  EXPECT_TRUE(home["links"]["deferLink"].is_null());
  EXPECT_EQ(home["userManager"]["hasToken"], true);
  // The launch link to the tasks was replaced by the later one; it never opens.
  ASSERT_TRUE(client->Ask({{"cmd", "advance"}, {"seconds", 1}}).value("ok", false));
  json now = client->Ask({{"cmd", "state"}});
  EXPECT_FALSE(HostShows(now, "TaskPopup(Clone)"));
  EXPECT_TRUE(HostShows(now, "LuckyPopup(Clone)"));

  // Once active, a link opens at once; one with no route opens nothing.
  ASSERT_TRUE(client->Ask({{"cmd", "openUrl"}, {"url", "pebblequest://shop"}}).value("ok", false));
  ASSERT_TRUE(client->Ask({{"cmd", "openUrl"}, {"url", "pebblequest://task"}}).value("ok", false));
  json tasks = AdvanceUntil(*client, 5, [](const json& s) { return HostShows(s, "TaskPopup(Clone)"); });
  EXPECT_FALSE(tasks.empty()) << "the task list did not open";
}

TEST_F(DeepLinkE2ETest, ASecondProcessHandsItsLinkToTheRunningGame) {
  auto game = StartClient({});
  ASSERT_TRUE(game->ok());
  ASSERT_FALSE(WaitForHome(*game, 30).empty());

  // The same command line as the running game's, with a link: it hands the link over.
  auto second = StartClient({}, {"pebblequest://spin"});
  ASSERT_TRUE(second->ok());
  EXPECT_EQ(second->Wait(10), 0);

  json wheel = AdvanceUntil(*game, 10, [](const json& s) { return HostShows(s, "LuckyPopup(Clone)"); });
  EXPECT_FALSE(wheel.empty()) << "the running game did not open the wheel";

  // A game on another data directory is a game of its own: it starts and keeps running.
  auto other = std::make_unique<Child>(
      PQ_CLIENT_EXE,
      std::vector<std::string>{"--headless", "--automation", "--data-dir", (dir / "other").string(), "--config",
                               (dir / "client.json").string(), "--server", baseUrl, "--no-ads", "pebblequest://task"});
  ASSERT_TRUE(other->ok());
  EXPECT_EQ(other->Ask({{"cmd", "state"}})["links"]["deferLink"], "pebblequest://task");
}

}  // namespace
}  // namespace pqtest
