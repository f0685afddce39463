// Pictures of the task popup (both tabs) and the shop in the game's three languages, from the
// real game against the real server, kept as test artefacts in <build>/test-artifacts/screens/.
// Each picture must not be blank and every text on it must have all its glyphs in the fonts.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "LayoutCheck.h"
#include "ScreenArtefacts.h"
#include "SdlTestSupport.h"
#include "TaskShopE2E.h"

namespace {

using pqtest::ArtefactDir;
using pqtest::Colours;

using nlohmann::json;

class TaskShopScreensTest : public pqtest::TaskShopE2ETest {
 protected:
  static void SetUpTestSuite() {
    pqtest::UseDummyDrivers();
    sdl_ = new engine::sdl::SdlSystem();
    fonts_ = new engine::sdl::FontLibrary();
  }
  static void TearDownTestSuite() {
    delete fonts_;
    delete sdl_;
  }

  // A screenshot of what `client` shows, checked for colour and for glyphs.
  void Shoot(pqtest::Child& client, const std::string& name) {
    auto dir = pqtest::ArtefactDir();
    auto file = dir / (name + ".png");
    json shot = client.Ask({{"cmd", "screenshot"}, {"path", file.string()}});
    ASSERT_TRUE(shot.value("ok", false)) << shot.dump();
    EXPECT_GT(Colours(file), 2u) << name << " looks blank";
    pqtest::ExpectCleanLayout(client, name);
    for (const std::string& text : TextsUnder(client, ""))
      EXPECT_TRUE(fonts_->MissingGlyphs(text).empty()) << name << ": \"" << text << "\"";
  }

  static inline engine::sdl::SdlSystem* sdl_ = nullptr;
  static inline engine::sdl::FontLibrary* fonts_ = nullptr;
};

TEST_F(TaskShopScreensTest, TasksAndShopInEveryLanguage) {
  // A player some levels in, with lives to buy: rows that wait, one in progress, one to
  // claim, and the lives row with its price.
  UseRules([](json& rules) {
    rules["newPlayer"]["passLevel"] = 4;
    rules["lives"]["initial"] = 20;
    for (json& task : rules["tasks"])
      if (task["taskId"] == 3) {
        task["type"] = 2;
        task["condition"] = 3;
      }
  });
  for (int code = 0; code < 3; ++code) {
    std::filesystem::remove_all(dir / "client");  // a first run, in this language
    auto client = StartAtHome({"--lang", std::to_string(code)});
    const std::string suffix = "-" + std::to_string(code);

    ASSERT_TRUE(TapIn(*client, "Canvas/Safe/Home/", "TaskBtn"));
    ASSERT_TRUE(WaitFor(*client, "TaskItem3"));
    Advance(*client, 1.5);  // the tab has faded in
    EXPECT_TRUE(Entry(*client, "TaskItem3", "ClaimBtn").value("interactable", false));
    Shoot(*client, "tasks-daily" + suffix);
    ASSERT_TRUE(TapIn(*client, "TaskPopup(Clone)", "AchvTab"));
    Advance(*client, 1.5);
    Shoot(*client, "tasks-achievements" + suffix);
    ASSERT_TRUE(TapIn(*client, "TaskPopup(Clone)", "CloseBtn"));
    Advance(*client, 1);

    ASSERT_TRUE(TapIn(*client, "Canvas/Safe/Home/", "ShopBtn"));
    ASSERT_TRUE(WaitFor(*client, "ShopItemTop2_lives_buy_30"));
    Advance(*client, 1.5);  // the rows have grown in
    Shoot(*client, "shop" + suffix);
    EXPECT_TRUE(client->Ask({{"cmd", "quit"}}).value("ok", false));
    EXPECT_EQ(client->Wait(10), 0);
  }
}

}  // namespace
