// A level end to end: the real server on loopback and the headless game as child processes.
// From the home scene the player taps into the next level, the level bot plays it on the live
// board through the automation channel until it is won, the win popup leads back home, and the
// home scene offers the level after it. The server's level counter and balances advance once,
// the stars are kept, and a second start of the game reads the same from the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameE2E.h"
#include "ShippedLevelBot.h"

namespace {

using nlohmann::json;

class LevelE2ETest : public pqtest::GameE2ETest {
 protected:
  // The shipped level and configuration, read the way the game reads them.
  void LoadShipped(int32_t levelNumber) {
    std::string error;
    bot = pqtest::ShippedLevelBot(levelNumber, &error);
    ASSERT_TRUE(bot) << error;
  }

  std::unique_ptr<pqlevels::LevelBot> bot;
};

TEST_F(LevelE2ETest, TheBotWinsTheNextLevelAndTheHomeSceneOffersTheOneAfter) {
  auto client = StartClient({});
  ASSERT_TRUE(client->ok());
  json home = WaitForHome(*client, 20);
  ASSERT_EQ(home.value("scene", ""), "HomeScene");
  const json before = home["userManager"];
  const int32_t passLevel = before["passLevel"];
  LoadShipped(passLevel);
  ASSERT_NE(bot, nullptr);

  // Home: the play button, then the start popup's play button. The fade into the home scene
  // takes every tap until it is over.
  client->Ask({{"cmd", "advance"}, {"seconds", 2}});
  json playing = EnterNextLevel(*client);
  ASSERT_FALSE(playing.empty()) << "play did not begin in the match-3 scene";
  EXPECT_EQ(playing["board"]["levelId"], bot->level().id);
  EXPECT_EQ(playing["userManager"]["life"], before["life"].get<int>() - before["lessPhysical"].get<int>())
      << "starting the level paid its lives";

  // The bot plays the live board, one tap a second, until the level ends.
  json board = playing["board"];
  int taps = 0;
  for (; taps < 300 && !board.value("gameFinished", true); ++taps) {
    int32_t cell = bot->ChooseMove(pqlevels::Player::Greedy, board["rows"].get<std::vector<std::string>>(),
                                   board["ice"].get<std::vector<std::string>>(), board["score"], 1000 + taps);
    if (cell >= 0) {
      json tapped = client->Ask(
          {{"cmd", "tapCell"}, {"x", cell % board["width"].get<int>()}, {"y", cell / board["width"].get<int>()}});
      ASSERT_TRUE(tapped.value("ok", false)) << tapped.dump();
    }
    client->Ask({{"cmd", "advance"}, {"seconds", 1.0}});
    board = client->Ask({{"cmd", "state"}})["board"];
    ASSERT_TRUE(board.is_object()) << "the board went away during play";
  }
  ASSERT_TRUE(client->Ask({{"cmd", "waitFor"}, {"name", "WinPopup(Clone)"}, {"timeout", 20}}).value("found", false))
      << "the level was not won after " << taps << " taps";

  const json after = client->Ask({{"cmd", "state"}})["userManager"];
  EXPECT_EQ(after["passLevel"], passLevel + 1) << "the server advanced the level once";
  EXPECT_GT(after["goldNum"].get<int>(), before["goldNum"].get<int>()) << "the reward was paid";
  const json prefs = client->Ask({{"cmd", "prefs"}})["prefs"];
  const std::string starsKey = "level_stars_" + std::to_string(bot->level().id);
  ASSERT_TRUE(prefs.contains(starsKey)) << prefs.dump();
  EXPECT_GE(prefs[starsKey].get<int>(), 1);
  EXPECT_EQ(prefs.value("level_score_" + std::to_string(bot->level().id), 0), board["score"].get<int>());

  // Back home the next level is offered at once.
  std::string close = FindPath(*client, "WinPopup(Clone)", "CloseBtn");
  ASSERT_FALSE(close.empty());
  ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", close}}).value("ok", false));
  json offered = AdvanceUntil(*client, 20, [](const json& s) { return s.value("scene", "") == "HomeScene"; });
  ASSERT_FALSE(offered.empty());
  ASSERT_TRUE(
      client->Ask({{"cmd", "waitFor"}, {"name", "StartGamePopup(Clone)"}, {"timeout", 5}}).value("found", false));
  json tree = client->Ask({{"cmd", "tree"}});
  EXPECT_NE(tree.dump().find("Level " + std::to_string(passLevel + 1)), std::string::npos)
      << "the start popup names the next level";

  // A second start reads the player from the server: the level and coins advanced once.
  home = RestartAtHome(client);
  ASSERT_EQ(home.value("scene", ""), "HomeScene");
  EXPECT_EQ(home["userManager"]["passLevel"], passLevel + 1);
  EXPECT_EQ(home["userManager"]["goldNum"], after["goldNum"]);
  EXPECT_EQ(home["userManager"]["diamondNum"], after["diamondNum"]);
  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

}  // namespace
