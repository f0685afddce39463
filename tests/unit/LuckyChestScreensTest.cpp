// Pictures of the lucky wheel and the chest in the game's three languages, kept as test
// artefacts in <build>/test-artifacts/screens/: the wheel idle, turning, with its reward and
// in its pause; the chest ready, with its reward and cooling. From the real game against the
// real server, adverts off. Each picture must not be blank, and every text shown must have all
// its glyphs in the fonts found.
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <set>
#include <string>

#include "GameE2E.h"
#include "LayoutCheck.h"
#include "ScreenArtefacts.h"
#include "SdlTestSupport.h"

namespace {

using pqtest::ArtefactDir;
using pqtest::Colours;

using json = nlohmann::json;

// Plays each language in a client process of its own, while SDL and the fonts below live in the
// test process and serve only to check what the client drew and reported.
class LuckyChestScreensTest : public pqtest::GameE2ETest {
 protected:
  // Runs once for the suite, so SDL and the fonts are loaded a single time. Nothing is asserted
  // here; the test checks sdl_->ok() before it starts a client.
  static void SetUpTestSuite() {
    pqtest::UseDummyDrivers();
    sdl_ = new engine::sdl::SdlSystem();
    fonts_ = new engine::sdl::FontLibrary();
  }
  // Reverse order of creation: the fonts go while SDL is still up.
  static void TearDownTestSuite() {
    delete fonts_;
    delete sdl_;
  }

  // Each language gets its own data directory (client-0, client-1, client-2), so nothing one
  // client saved carries over to the next. The seed is the same for all three.
  std::unique_ptr<pqtest::Child> Client(int lang) {
    return std::make_unique<pqtest::Child>(
        PQ_CLIENT_EXE,
        std::vector<std::string>{"--headless", "--automation", "--seed", "5", "--no-ads", "--lang",
                                 std::to_string(lang), "--data-dir",
                                 (dir / ("client-" + std::to_string(lang))).string(), "--config",
                                 (dir / "client.json").string(), "--server", baseUrl},
        std::vector<std::string>{"LC_ALL=C", "LANG=C", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  }
  // The client writes the PNG and this process reads it back, so both must see the same path. A
  // failed ASSERT here ends only this helper: the test is marked failed but goes on to its next
  // step.
  void Shoot(pqtest::Child& client, const std::string& name) {
    auto file = ArtefactDir() / (name + ".png");
    json shot = client.Ask({{"cmd", "screenshot"}, {"path", file.string()}});
    ASSERT_TRUE(shot.value("ok", false)) << shot.dump();
    // At least three different colours are needed to pass.
    EXPECT_GT(Colours(file), 2u) << name << " looks blank";
    pqtest::ExpectCleanLayout(client, name);
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.contains("text")) {
        const std::string text = o["text"];
        EXPECT_TRUE(fonts_->MissingGlyphs(text).empty()) << name << ": \"" << text << "\"";
      }
  }
  static bool Tap(pqtest::Child& client, const std::string& name) {
    return client.Ask({{"cmd", "tap"}, {"name", name}}).value("ok", false);
  }
  // The client gives up after 10 seconds; the longer limit of 30 on the request leaves room for
  // its "not found" answer to arrive.
  static bool WaitFor(pqtest::Child& client, const std::string& name) {
    return client.Ask({{"cmd", "waitFor"}, {"name", name}, {"timeout", 10}}, 30).value("found", false);
  }
  static void Advance(pqtest::Child& client, double seconds) { client.Ask({{"cmd", "advance"}, {"seconds", seconds}}); }

  static engine::sdl::SdlSystem* sdl_;
  static engine::sdl::FontLibrary* fonts_;
};

engine::sdl::SdlSystem* LuckyChestScreensTest::sdl_ = nullptr;
engine::sdl::FontLibrary* LuckyChestScreensTest::fonts_ = nullptr;

TEST_F(LuckyChestScreensTest, WheelAndChestInEveryLanguage) {
  ASSERT_TRUE(sdl_->ok()) << sdl_->error();
  // Seven pictures per language, 21 in all, named by code: "lucky-idle-0" to "chest-cooling-2".
  for (int code = 0; code < 3; ++code) {
    const std::string lang = "-" + std::to_string(code);
    auto client = Client(code);
    ASSERT_TRUE(client->ok());
    ASSERT_FALSE(WaitForHome(*client, 30).empty());
    Advance(*client, 1.5);

    ASSERT_TRUE(Tap(*client, "LuckyBtn"));
    ASSERT_TRUE(WaitFor(*client, "LuckyPopup(Clone)"));
    Advance(*client, 1.6);  // the slots and buttons are in
    Shoot(*client, "lucky-idle" + lang);
    ASSERT_TRUE(Tap(*client, "GetBtn"));
    // Long enough for the wheel to be turning, short enough that the reward popup, waited for
    // below, is not up yet.
    Advance(*client, 1.5);
    Shoot(*client, "lucky-spinning" + lang);
    ASSERT_TRUE(WaitFor(*client, "CongratulationsPopup(Clone)"));
    Advance(*client, 0.5);
    Shoot(*client, "lucky-reward" + lang);
    ASSERT_TRUE(Tap(*client, "OkBtn"));
    // Clears the reward popup away while the wheel's pause, which began at the landing, is still
    // counting.
    Advance(*client, 1);
    Shoot(*client, "lucky-pause" + lang);
    // Tapped by its path under the wheel's popup, since a bare "CloseBtn" could match another
    // popup's button.
    ASSERT_TRUE(Tap(*client, FindPath(*client, "LuckyPopup(Clone)", "CloseBtn")));
    Advance(*client, 1);

    ASSERT_TRUE(Tap(*client, "ChestBtn"));
    ASSERT_TRUE(WaitFor(*client, "ChestPopup(Clone)"));
    Advance(*client, 1.2);
    Shoot(*client, "chest-ready" + lang);
    ASSERT_TRUE(Tap(*client, "OpenBtn"));
    ASSERT_TRUE(WaitFor(*client, "CongratulationsPopup(Clone)"));
    Advance(*client, 0.5);
    Shoot(*client, "chest-reward" + lang);
    ASSERT_TRUE(Tap(*client, "OkBtn"));
    Advance(*client, 1);
    Shoot(*client, "chest-cooling" + lang);

    client->Ask({{"cmd", "quit"}});
    // A client that hangs or crashes on its way out fails the test too.
    EXPECT_EQ(client->Wait(10), 0);
  }
}

}  // namespace
