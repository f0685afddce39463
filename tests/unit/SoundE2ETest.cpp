// The sound layer end to end: the headless game against the real server. A fresh installation
// is silent with its music running muted; the home scene's switches store their preferences,
// swap their icons and keep both across a restart; switching the music off silences it; and in
// a level a tap on a group plays its effect, while the music started once keeps running; the
// buttons click, and a won level plays its jingle as its popup opens.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameE2E.h"
#include "ShippedLevelBot.h"

namespace {

using nlohmann::json;

class SoundE2ETest : public pqtest::GameE2ETest {
 protected:
  // The sprite an object of the home scene shows, found by its parent's name and its own.
  static std::string Sprite(pqtest::Child& client, const std::string& under, const std::string& name) {
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.value("path", "").find(under) != std::string::npos && o.value("name", "") == name)
        return o.value("sprite", "");
    return "";
  }

  static int Plays(const json& state, const std::string& clip) {
    int n = 0;
    for (const json& p : state["sound"]["played"]) n += p.value("clip", "") == clip;
    return n;
  }

  // Taps a home switch and lets its action (0.1 s after the tap) and the gain change run.
  static void TapSwitch(pqtest::Child& client, const std::string& button) {
    ASSERT_TRUE(client.Ask({{"cmd", "tap"}, {"name", button}}).value("ok", false)) << button;
    client.Ask({{"cmd", "advance"}, {"seconds", 0.7}});
  }

  struct Expected {
    bool soundOn, musicOn;
  };
  void ExpectSwitches(pqtest::Child& client, Expected e, const std::string& when) {
    json prefs = client.Ask({{"cmd", "prefs"}})["prefs"];
    EXPECT_EQ(prefs.value("sound_enabled", 0), e.soundOn ? 1 : 0) << when;
    EXPECT_EQ(prefs.value("music_enabled", 0), e.musicOn ? 1 : 0) << when;
    EXPECT_EQ(Sprite(client, "SoundBtn", "Icon"), e.soundOn ? "Icons/SoundOn" : "Icons/SoundOff") << when;
    EXPECT_EQ(Sprite(client, "MusicBtn", "Icon"), e.musicOn ? "Icons/MusicOn" : "Icons/MusicOff") << when;
    json music = client.Ask({{"cmd", "state"}})["sound"]["music"];
    ASSERT_TRUE(music.is_object()) << "no music player " << when;
    EXPECT_TRUE(music.value("playing", false)) << "the music keeps running " << when;
    EXPECT_EQ(music.value("audible", !e.musicOn), e.musicOn) << when;
  }
};

// A colour block of the top-down rows with an equal right or lower neighbour, as {x, y};
// {-1, -1} when the board has no group.
std::vector<int> GroupCell(const std::vector<std::string>& rows) {
  for (int y = 0; y < static_cast<int>(rows.size()); ++y)
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      char c = rows[y][x];
      if (c < '1' || c > '6') continue;
      bool right = x + 1 < static_cast<int>(rows[y].size()) && rows[y][x + 1] == c;
      bool below =
          y + 1 < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y + 1].size()) && rows[y + 1][x] == c;
      if (right || below) return {x, y};
    }
  return {-1, -1};
}

TEST_F(SoundE2ETest, SwitchesPersistAndAGroupTapSoundsInALevel) {
  auto client = StartClient({});
  ASSERT_TRUE(client->ok());
  ASSERT_EQ(WaitForHome(*client, 20).value("scene", ""), "HomeScene");
  client->Ask({{"cmd", "advance"}, {"seconds", 2}});  // the fade into the home scene takes every tap
  ExpectSwitches(*client, {false, false}, "on a fresh installation");
  json prefs = client->Ask({{"cmd", "prefs"}})["prefs"];
  EXPECT_FALSE(prefs.contains("sound_enabled"));
  EXPECT_FALSE(prefs.contains("music_enabled"));

  TapSwitch(*client, "SoundBtn");
  TapSwitch(*client, "MusicBtn");
  ExpectSwitches(*client, {true, true}, "after switching both on");

  ASSERT_EQ(RestartAtHome(client).value("scene", ""), "HomeScene");
  client->Ask({{"cmd", "advance"}, {"seconds", 2}});
  ExpectSwitches(*client, {true, true}, "after a restart");

  TapSwitch(*client, "MusicBtn");
  ExpectSwitches(*client, {true, false}, "after switching the music off");

  // Into the next level.
  json playing = EnterNextLevel(*client);
  ASSERT_FALSE(playing.empty()) << "play did not begin in the match-3 scene";
  EXPECT_EQ(Plays(playing, "CubePress"), 0);

  std::vector<int> cell = GroupCell(playing["board"]["rows"].get<std::vector<std::string>>());
  ASSERT_GE(cell[0], 0) << "the board has no group to tap";
  ASSERT_TRUE(client->Ask({{"cmd", "tapCell"}, {"x", cell[0]}, {"y", cell[1]}}).value("ok", false));
  client->Ask({{"cmd", "advance"}, {"seconds", 0.5}});
  json tapped = client->Ask({{"cmd", "state"}});
  EXPECT_GE(Plays(tapped, "CubePress"), 2) << "each block of the group sounds: " << tapped["sound"].dump();
  EXPECT_EQ(Plays(tapped, "CubePressError"), 0) << "the tap hit a group, not a lone block";
  // The music of this run started once, with the first scene, and the level did not start another.
  EXPECT_EQ(Plays(tapped, "MusicLoop"), 1);
  EXPECT_TRUE(tapped["sound"]["music"].value("playing", false));
  EXPECT_FALSE(tapped["sound"]["music"].value("audible", true));

  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

TEST_F(SoundE2ETest, ButtonsClickAndAWonLevelPlaysItsJingle) {
  auto client = StartClient({});
  ASSERT_TRUE(client->ok());
  json home = WaitForHome(*client, 20);
  ASSERT_EQ(home.value("scene", ""), "HomeScene");
  auto bot = pqtest::ShippedLevelBot(home["userManager"]["passLevel"].get<int32_t>());
  ASSERT_NE(bot, nullptr);
  client->Ask({{"cmd", "advance"}, {"seconds", 2}});

  // The tap that switches the sound on comes before the switch: a fresh installation stays silent.
  TapSwitch(*client, "SoundBtn");
  EXPECT_EQ(Plays(client->Ask({{"cmd", "state"}}), "ButtonClick"), 0);

  // The home scene's play button and the start popup's: one click each, at the tap.
  json playing = EnterNextLevel(*client);
  ASSERT_FALSE(playing.empty()) << "play did not begin in the match-3 scene";
  EXPECT_EQ(Plays(playing, "ButtonClick"), 2) << playing["sound"].dump();
  EXPECT_EQ(Plays(playing, "LevelWon"), 0);

  json board = playing["board"];
  for (int taps = 0; taps < 300 && !board.value("gameFinished", true); ++taps) {
    int32_t cell = bot->ChooseMove(pqlevels::Player::Greedy, board["rows"].get<std::vector<std::string>>(),
                                   board["ice"].get<std::vector<std::string>>(), board["score"], 2000 + taps);
    if (cell >= 0)
      client->Ask(
          {{"cmd", "tapCell"}, {"x", cell % board["width"].get<int>()}, {"y", cell / board["width"].get<int>()}});
    client->Ask({{"cmd", "advance"}, {"seconds", 1.0}});
    board = client->Ask({{"cmd", "state"}})["board"];
    ASSERT_TRUE(board.is_object()) << "the board went away during play";
  }
  ASSERT_TRUE(client->Ask({{"cmd", "waitFor"}, {"name", "WinPopup(Clone)"}, {"timeout", 20}}).value("found", false))
      << "the level was not won";
  client->Ask({{"cmd", "advance"}, {"seconds", 0.2}});
  json won = client->Ask({{"cmd", "state"}});
  EXPECT_EQ(Plays(won, "LevelWon"), 1) << "the jingle plays once, as the win popup opens";
  EXPECT_EQ(Plays(won, "LevelLost"), 0);
  EXPECT_EQ(Plays(won, "ButtonClick"), 2) << "tapping the board is no button";

  // The win popup's button clicks too.
  std::string close = FindPath(*client, "WinPopup(Clone)", "CloseBtn");
  ASSERT_FALSE(close.empty());
  ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", close}}).value("ok", false));
  client->Ask({{"cmd", "advance"}, {"seconds", 0.05}});
  EXPECT_EQ(Plays(client->Ask({{"cmd", "state"}}), "ButtonClick"), 3);

  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

}  // namespace
