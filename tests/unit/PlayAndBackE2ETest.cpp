// Quick taps and the back key, end to end: the real server on loopback and the headless game
// as child processes. Two taps on the start popup's Play, in one frame or two frames apart,
// start the level once and pay its lives once, as the server counts them. The back key asks
// before it leaves a level or the game, and closes the popup on top.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameE2E.h"

namespace {

using nlohmann::json;

class PlayAndBackE2ETest : public pqtest::GameE2ETest {
 protected:
  // The names of the popups open on every host of the scene.
  static std::vector<std::string> OpenPopups(const json& state) {
    std::vector<std::string> names;
    for (const json& host : state["popups"])
      for (const json& popup : host["popups"])
        if (popup.is_string()) names.push_back(popup);
    return names;
  }
  static bool Playing(const json& s) {
    return s.value("scene", "") == "GameScene" && s.contains("board") && s["board"].is_object() &&
           s["board"].value("gameStarted", false);
  }
  json Back(pqtest::Child& client) {
    EXPECT_TRUE(client.Ask({{"cmd", "back"}}).value("ok", false));
    client.Ask({{"cmd", "advance"}, {"seconds", 1}});  // the popup loads, or has closed
    return client.Ask({{"cmd", "state"}});
  }
};

TEST_F(PlayAndBackE2ETest, QuickTapsStartOneLevelAndBackAsksBeforeLeaving) {
  auto client = StartClient({});
  ASSERT_TRUE(client->ok());
  json home = WaitForHome(*client, 20);
  ASSERT_EQ(home.value("scene", ""), "HomeScene");
  const int life0 = home["userManager"]["life"];
  const int cost = home["userManager"]["lessPhysical"];
  ASSERT_GE(life0, 2 * cost) << "the test pays two plays";
  client->Ask({{"cmd", "advance"}, {"seconds", 2}});  // the fade into the home scene

  // Home without a popup: the back key asks, and asked again closes the question. A second
  // press while the question is still loading opens no second one.
  ASSERT_TRUE(client->Ask({{"cmd", "back"}}).value("ok", false));
  json asked = Back(*client);
  EXPECT_EQ(asked.value("scene", ""), "HomeScene");
  EXPECT_EQ(OpenPopups(asked), std::vector<std::string>{"QuitGamePopup(Clone)"});
  EXPECT_TRUE(OpenPopups(Back(*client)).empty());

  struct Case {
    const char* how;
    std::vector<json> taps;  // the tap commands on Play, "name" filled in below
  };
  const Case cases[] = {{"two taps in one frame", {{{"cmd", "tap"}, {"times", 2}}}},
                        {"two taps two frames apart", {{{"cmd", "tap"}}, {{"cmd", "tap"}}}}};
  int life = life0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The first arrival offers nothing; back from a level the start popup comes by itself.
    if (!client->Ask({{"cmd", "waitFor"}, {"name", "StartGamePopup(Clone)"}, {"timeout", 1}}).value("found", false)) {
      std::string homePlay = FindPath(*client, "/Home/", "PlayBtn");
      ASSERT_FALSE(homePlay.empty());
      ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", homePlay}}).value("ok", false));
      ASSERT_TRUE(
          client->Ask({{"cmd", "waitFor"}, {"name", "StartGamePopup(Clone)"}, {"timeout", 5}}).value("found", false));
    }
    client->Ask({{"cmd", "advance"}, {"seconds", 0.5}});  // the popup's opening animation
    std::string play = FindPath(*client, "StartGamePopup(Clone)", "PlayBtn");
    ASSERT_FALSE(play.empty());
    for (json tap : c.taps) {
      tap["name"] = play;
      ASSERT_TRUE(client->Ask(tap).value("ok", false)) << tap.dump();
    }
    json playing = AdvanceUntil(*client, 30, Playing);
    ASSERT_FALSE(playing.empty()) << "the level did not start";
    client->Ask({{"cmd", "advance"}, {"seconds", 2}});  // time for a second start, were there one
    json level = client->Ask({{"cmd", "state"}});
    ASSERT_TRUE(Playing(level));
    life -= cost;
    EXPECT_EQ(level["userManager"]["life"], life) << "the lives are paid once";

    // In the level the back key opens the exit confirmation and never leaves by itself.
    json confirm = Back(*client);
    EXPECT_EQ(OpenPopups(confirm), std::vector<std::string>{"ExitGamePopup(Clone)"});
    EXPECT_TRUE(Playing(confirm));
    json resumed = Back(*client);
    EXPECT_TRUE(OpenPopups(resumed).empty()) << "back closes the confirmation";
    EXPECT_TRUE(Playing(resumed)) << "and the level goes on";
    ASSERT_EQ(OpenPopups(Back(*client)), std::vector<std::string>{"ExitGamePopup(Clone)"});
    std::string exit = FindPath(*client, "ExitGamePopup(Clone)", "ExitBtn");
    ASSERT_FALSE(exit.empty());
    ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", exit}}).value("ok", false));
    ASSERT_FALSE(WaitForHome(*client, 20).empty()) << "exit leads home";
  }

  // The server's own count, read by a fresh start; then the quit prompt's Exit ends the game.
  home = RestartAtHome(client);
  ASSERT_EQ(home.value("scene", ""), "HomeScene");
  EXPECT_EQ(home["userManager"]["life"], life0 - 2 * cost);
  client->Ask({{"cmd", "advance"}, {"seconds", 2}});
  ASSERT_EQ(OpenPopups(Back(*client)), std::vector<std::string>{"QuitGamePopup(Clone)"});
  std::string quit = FindPath(*client, "QuitGamePopup(Clone)", "ExitBtn");
  ASSERT_FALSE(quit.empty());
  client->Ask({{"cmd", "tap"}, {"name", quit}});
  client->Ask({{"cmd", "advance"}, {"seconds", 1}});
  EXPECT_EQ(client->Wait(10), 0) << "the game ended by itself";
}

}  // namespace
