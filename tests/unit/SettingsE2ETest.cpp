// The settings popup end to end: the headless game against the real server. Choosing a
// language changes what the screen shows at once (the home caption, the play button, the top
// bar, the popup itself) and is kept across a restart; the sound and music switches are
// stored as they move, reach the music on Save, come back with the next start, and the sound
// saved on is heard in a level; and the level host's buttons (how to play on the home scene,
// its reward preview, the boosters' help in a level) open their popups.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameE2E.h"

namespace {

using nlohmann::json;

class SettingsE2ETest : public pqtest::GameE2ETest {
 protected:
  // What the object `name` under a path containing `under` shows: its text, or its value.
  static json Shown(pqtest::Child& client, const std::string& under, const std::string& name, const char* member) {
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.value("path", "").find(under) != std::string::npos && o.value("name", "") == name && o.contains(member))
        return o[member];
    return nullptr;
  }
  static std::string TextOf(pqtest::Child& client, const std::string& under, const std::string& name) {
    json t = Shown(client, under, name, "text");
    return t.is_string() ? t.get<std::string>() : "";
  }
  static std::string Lang(pqtest::Child& client, int id, int lang) {
    return client.Ask({{"cmd", "text"}, {"id", id}, {"lang", lang}}).value("text", "?");
  }
  void Tap(pqtest::Child& client, const std::string& under, const std::string& name, double settle = 0.8) {
    std::string path = FindPath(client, under, name);
    ASSERT_FALSE(path.empty()) << name << " under " << under;
    ASSERT_TRUE(client.Ask({{"cmd", "tap"}, {"name", path}}).value("ok", false)) << path;
    client.Ask({{"cmd", "advance"}, {"seconds", settle}});
  }
  bool Opens(pqtest::Child& client, const std::string& popup) {
    return client.Ask({{"cmd", "waitFor"}, {"name", popup}, {"timeout", 5}}).value("found", false);
  }
  std::unique_ptr<pqtest::Child> StartAtHome() {
    auto client = StartClient({});
    EXPECT_TRUE(client->ok());
    EXPECT_EQ(WaitForHome(*client, 20).value("scene", ""), "HomeScene");
    client->Ask({{"cmd", "advance"}, {"seconds", 2}});  // the fade into the home scene takes every tap
    return client;
  }
  void OpenSettings(pqtest::Child& client) {
    ASSERT_TRUE(client.Ask({{"cmd", "tap"}, {"name", "SettingsBtn"}}).value("ok", false));
    ASSERT_TRUE(Opens(client, "SettingsPopup(Clone)"));
    client.Ask({{"cmd", "advance"}, {"seconds", 1.2}});  // its rows have faded in
  }
  static json Music(pqtest::Child& client) { return client.Ask({{"cmd", "state"}})["sound"]["music"]; }
};

TEST_F(SettingsE2ETest, ALanguageChosenShowsEverywhereAtOnceAndIsKept) {
  auto client = StartAtHome();
  ASSERT_EQ(TextOf(*client, "Home", "LevelText"), "Level 1");
  ASSERT_EQ(TextOf(*client, "UpBar", "LiveTime"), "Full");
  OpenSettings(*client);
  EXPECT_EQ(TextOf(*client, "SettingsPopup", "Title"), "Settings");
  EXPECT_EQ(TextOf(*client, "LangDrop", "Label"), "English");

  struct Case {
    int lang;
    const char* item;
  };
  for (Case c : {Case{2, "Item 2"}, Case{1, "Item 1"}}) {
    SCOPED_TRACE(c.item);
    Tap(*client, "SettingsPopup", "LangDrop", 0.3);
    ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", c.item}}).value("ok", false));
    client->Ask({{"cmd", "advance"}, {"seconds", 0.1}});
    // The popup, and what lies behind it, without closing or reopening anything.
    EXPECT_EQ(TextOf(*client, "SettingsPopup", "Title"), Lang(*client, 1011, c.lang));
    EXPECT_EQ(TextOf(*client, "SettingsPopup", "LangText"), Lang(*client, 1012, c.lang));
    EXPECT_EQ(TextOf(*client, "SettingsPopup", "LikeText"), Lang(*client, 1013, c.lang));
    EXPECT_EQ(TextOf(*client, "Home", "LevelText"), Lang(*client, 1151, c.lang) + "1");
    EXPECT_EQ(TextOf(*client, "PlayBtn", "Text"), Lang(*client, 1121, c.lang));
    EXPECT_EQ(TextOf(*client, "UpBar", "LiveTime"), Lang(*client, 1152, c.lang));
    // The stored language is the one texts are now looked up in.
    EXPECT_EQ(client->Ask({{"cmd", "text"}, {"id", 1011}})["text"], Lang(*client, 1011, c.lang));
  }
  EXPECT_NE(Lang(*client, 1151, 1), Lang(*client, 1151, 2));  // the two passes did show different texts

  Tap(*client, "SettingsPopup", "CloseBtn");
  ASSERT_EQ(RestartAtHome(client).value("scene", ""), "HomeScene");
  client->Ask({{"cmd", "advance"}, {"seconds", 2}});
  EXPECT_EQ(TextOf(*client, "Home", "LevelText"), "关卡 1");
  OpenSettings(*client);
  EXPECT_EQ(TextOf(*client, "LangDrop", "Label"), "简体中文");
  EXPECT_EQ(TextOf(*client, "SettingsPopup", "Title"), "设置");

  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

TEST_F(SettingsE2ETest, SwitchesApplyOnSaveAndTheLevelHostButtonsOpenTheirPopups) {
  auto client = StartAtHome();
  OpenSettings(*client);
  EXPECT_EQ(Shown(*client, "Window", "SoundSlider", "value"), 0.0) << "a fresh installation starts silent";
  EXPECT_EQ(Shown(*client, "Window", "MusicSlider", "value"), 0.0);

  Tap(*client, "SoundSlider", "On", 0.2);
  Tap(*client, "MusicSlider", "On", 0.2);
  json prefs = client->Ask({{"cmd", "prefs"}})["prefs"];
  EXPECT_EQ(prefs.value("sound_enabled", -1), 1) << "stored as the switch moves";
  EXPECT_EQ(prefs.value("music_enabled", -1), 1);
  EXPECT_FALSE(Music(*client).value("audible", true)) << "the music waits for Save";

  Tap(*client, "SettingsPopup", "CloseBtn");
  EXPECT_TRUE(Music(*client).value("audible", false)) << "Save unmutes the music";
  EXPECT_TRUE(Music(*client).value("playing", false));
  EXPECT_EQ(Shown(*client, "SoundBtn", "Icon", "sprite"), "Icons/SoundOn") << "the home switches follow Save";
  EXPECT_EQ(Shown(*client, "MusicBtn", "Icon", "sprite"), "Icons/MusicOn");

  ASSERT_EQ(RestartAtHome(client).value("scene", ""), "HomeScene");
  client->Ask({{"cmd", "advance"}, {"seconds", 2}});
  EXPECT_TRUE(Music(*client).value("audible", false)) << "after a restart";
  OpenSettings(*client);
  EXPECT_EQ(Shown(*client, "Window", "SoundSlider", "value"), 1.0);
  EXPECT_EQ(Shown(*client, "Window", "MusicSlider", "value"), 1.0);
  // Music off: stored at once, silent only once saved.
  Tap(*client, "MusicSlider", "Off", 0.2);
  EXPECT_EQ(client->Ask({{"cmd", "prefs"}})["prefs"].value("music_enabled", -1), 0);
  EXPECT_TRUE(Music(*client).value("audible", false));
  Tap(*client, "SettingsPopup", "CloseBtn");
  EXPECT_FALSE(Music(*client).value("audible", true));
  EXPECT_EQ(client->Ask({{"cmd", "state"}})["popups"].dump().find("SettingsPopup"), std::string::npos);

  // How to play, at the home scene's corner, and the reward it shows from its coin.
  ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", "TurnBtn"}}).value("ok", false));
  ASSERT_TRUE(Opens(*client, "TurnPopup(Clone)"));
  client->Ask({{"cmd", "advance"}, {"seconds", 0.8}});
  EXPECT_EQ(TextOf(*client, "TurnPopup", "Title"), "How to play");
  Tap(*client, "TurnPopup", "BuyCoinBtn");
  ASSERT_TRUE(Opens(*client, "CongratulationsPopup(Clone)"));
  client->Ask({{"cmd", "advance"}, {"seconds", 0.8}});
  Tap(*client, "CongratulationsPopup", "OkBtn");
  Tap(*client, "TurnPopup", "CloseBtn");
  EXPECT_TRUE(FindPath(*client, "", "TurnPopup(Clone)").empty());
  EXPECT_TRUE(FindPath(*client, "", "CongratulationsPopup(Clone)").empty());

  // In a level a group tap sounds, as the switch was saved on, and "?" opens the boosters' help.
  json playing = EnterNextLevel(*client);
  ASSERT_FALSE(playing.empty());
  std::vector<std::string> rows = playing["board"]["rows"].get<std::vector<std::string>>();
  int gx = -1, gy = -1;
  for (int y = 0; y + 1 < static_cast<int>(rows.size()) && gx < 0; ++y)
    for (int x = 0; x < static_cast<int>(rows[y].size()) && x < static_cast<int>(rows[y + 1].size()); ++x)
      if (rows[y][x] >= '1' && rows[y][x] <= '6' && rows[y][x] == rows[y + 1][x]) {
        gx = x, gy = y;
        break;
      }
  ASSERT_GE(gx, 0) << "no two equal blocks one above the other";
  ASSERT_TRUE(client->Ask({{"cmd", "tapCell"}, {"x", gx}, {"y", gy}}).value("ok", false));
  client->Ask({{"cmd", "advance"}, {"seconds", 1}});
  json tapped = client->Ask({{"cmd", "state"}});
  int presses = 0;
  for (const json& p : tapped["sound"]["played"]) presses += p.value("clip", "") == "CubePress";
  EXPECT_GE(presses, 2);
  ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", "HintBtn"}}).value("ok", false));
  ASSERT_TRUE(Opens(*client, "HintPopup(Clone)"));
  client->Ask({{"cmd", "advance"}, {"seconds", 0.8}});
  EXPECT_EQ(TextOf(*client, "HintPopup", "Name"), "Horizontal bomb");
  Tap(*client, "HintPopup", "CloseBtn");
  EXPECT_TRUE(FindPath(*client, "", "HintPopup(Clone)").empty());

  EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
  EXPECT_EQ(client->Wait(10), 0);
}

}  // namespace
