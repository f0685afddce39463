// Pictures of the game's screens in its three languages, kept as test artefacts in
// <build>/test-artifacts/screens/: the boot screen, the home scene, the first level and the retry popup from
// the real game against the real server, and every shared popup drawn in-process. Each picture
// must not be blank, every text on it must have all its glyphs in the fonts found, and the
// layout check must find no text out of its place.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ChildProcess.h"
#include "LayoutCheck.h"
#include "ScreenArtefacts.h"
#include "SdlTestSupport.h"
#include "ads/desktop/AdBanner.h"
#include "ads/desktop/AdScreen.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "scenes/AlertPopup.h"
#include "scenes/BuyLivesPopup.h"
#include "scenes/HomePopupTemplates.h"
#include "scenes/QuitGamePopup.h"
#include "ui/LevelScene.h"
#include "ui/SmallTip.h"
#include "ui/UiKit.h"
#include "ui/UiTemplates.h"
#include "ui/shared/CongratulationsPopup.h"
#include "ui/shared/HintPopup.h"
#include "ui/shared/RetryPopup.h"

namespace {

using pqtest::ArtefactDir;
using pqtest::Colours;

using namespace engine;
using nlohmann::json;

// Adds the glyph check to the in-process drawing fixture. GameScreensTest inherits it and applies
// it to texts reported by a separate client process, so both kinds of screen are held to the same
// fonts.
class ScreensTest : public pqtest::SdlFrameTest {
 protected:
  // Every text in `texts` drawn with all its glyphs; the texts are named in the failure.
  void ExpectGlyphs(const std::vector<std::string>& texts, const std::string& screen) {
    // EXPECT and not ASSERT, so one run names each text that lacks a glyph.
    for (const std::string& t : texts) EXPECT_TRUE(fonts_->MissingGlyphs(t).empty()) << screen << ": \"" << t << "\"";
  }
};

TEST_F(ScreensTest, SharedPopupsInEveryLanguage) {
  // The event centre is shared by the whole process. It is cleared here and again at the end, so
  // listeners left by another test do not react to these popups, nor the other way round.
  pq::EventCenter::GetInstance().Clear();
  pq::RegisterUiTemplates(E().resources());
  pq::RegisterHomePopupTemplates(E().resources());
  GameObject* canvas = ui::CreateCanvas("Canvas");
  pq::uikit::Fill(ui::CreateUiObject("Safe", canvas));
  ui::CreateCanvas("TopCanvas", 10);
  auto* host = GameObject::Create("LevelScene")->AddComponent<pq::LevelScene>();
  struct Screen {
    const char* name;
    std::function<void()> open;
  };
  auto& lang = pq::LangManager::GetInstance();
  // The texts are looked up inside the lambdas, when a screen is opened and after the language has
  // been saved. Looked up while building this list, they would stay in one language for all three
  // rounds.
  std::vector<Screen> screens = {
      {"retry",
       [&] {
         host->OpenPopup<pq::RetryPopup>("Popups/RetryPopup", [&](pq::RetryPopup* p) {
           p->RetryInit(
               lang.UpdateLang(20001), [] {}, false);
         });
       }},
      {"prompt",
       [&] {
         // The same popup as "retry", but set up through PromptInit, so both of its layouts get a
         // picture.
         host->OpenPopup<pq::RetryPopup>("Popups/RetryPopup",
                                         [&](pq::RetryPopup* p) { p->PromptInit(lang.UpdateLang(10010), false); });
       }},
      {"reward",
       [&] {
         host->OpenPopup<pq::CongratulationsPopup>("Popups/CongratulationsPopup",
                                                   [](pq::CongratulationsPopup* p) { p->Init(120, 1, [] {}); });
       }},
      {"hint", [&] { host->OpenPopup<pq::HintPopup>("Popups/HintPopup"); }},
      {"buy-lives", [&] { host->OpenPopup<pq::BuyLivesPopup>("Popups/BuyLivesPopup"); }},
      {"alert",
       [&] {
         host->OpenPopup<pq::AlertPopup>("Popups/AlertPopup", [&](pq::AlertPopup* p) {
           p->SetTitle(lang.UpdateLang(10001));
           p->SetText(lang.UpdateLang(10002));
         });
       }},
      {"quit", [&] { host->OpenPopup<pq::QuitGamePopup>(pq::QuitGamePopup::kPath); }},
      {"tip",
       [&] {
         // The tip is not opened through the host and so is not among its currentPopups. It is put
         // under TopCanvas, which is why that canvas is emptied separately below.
         if (auto* tip = E().resources().Instantiate("Prefab/SmallTip", GameObject::Find("TopCanvas")))
           if (auto* t = tip->GetComponent<pq::SmallTip>()) t->Show(10003);
       }},
  };
  // 0 is English, 1 simplified Chinese and 2 traditional Chinese, as the "No Ads." check on the
  // home scene shows.
  for (int code = 0; code < 3; ++code) {
    pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", code);
    for (const Screen& s : screens) {
      s.open();
      Frames(40);  // opening animations settle
      std::vector<std::string> texts;
      // The texts are gathered from the live objects and not listed per popup, so a label added to
      // a popup later is covered without a change here.
      for (auto* t : GameObject::Find("LevelScene")->scene()->root()->GetComponentsInChildren<ui::Text>())
        texts.push_back(t->text);
      for (auto* t : GameObject::Find("TopCanvas")->GetComponentsInChildren<ui::Text>()) texts.push_back(t->text);
      // Gives names such as "retry-0", used for the picture and in the failure messages, so a
      // failure leads straight to its file.
      std::string name = std::string(s.name) + "-" + std::to_string(code);
      ExpectGlyphs(texts, name);
      // Has to come before SavePng, which writes out whatever was last drawn off-screen.
      Draw(540, 960);
      std::string error;
      auto file = ArtefactDir() / (name + ".png");
      ASSERT_TRUE(offscreen_->SavePng(file.string(), error)) << error;
      // Colours gives 0 for a file that cannot be loaded and 1 for a blank one. Asking for more
      // than two also rejects a picture with just a background and one flat shape.
      EXPECT_GT(Colours(file), 2u) << name << " looks blank";
      pqtest::ExpectCleanLayout(*fonts_, name);
      // Popups are closed one at a time with frames in between, until none is left. Otherwise the
      // next picture would also show the last popup and its texts would be checked under the wrong
      // name.
      while (!host->currentPopups.empty()) {
        host->CloseCurrentPopup();
        Frames(30);
      }
      for (GameObject* g : GameObject::Find("TopCanvas")->GetChildren()) Destroy(g);
      Frames(1);
    }
  }
  pq::EventCenter::GetInstance().Clear();
}

// The real game: boot screen first, then the home scene, the start popup, the goals popup and
// the first level, in each language of a fresh start; and the retry popup when no server answers.
TEST_F(ScreensTest, AdvertScreensInEveryLanguage) {
  // One creative serves all the adverts. Title, network and times stay the same, while format and
  // picture are replaced on each round of the inner loop.
  pq::AdCreative creative;
  creative.network = "Unity";
  creative.title = "50 new levels";
  // The game server's own house adverts, as the advert screens show them.
  auto picture = [](pq::AdFormat f) {
    auto sprite = std::make_shared<engine::Sprite>();
    const bool banner = f == pq::AdFormat::Banner;
    sprite->name = banner ? "banner-pebbles" : f == pq::AdFormat::Rewarded ? "wheel-bonus" : "star-pebbles";
    // The path is built from the sprite's name, so the names above must match the SVG files in the
    // server's advert folder.
    sprite->file = std::string(PQ_ASSETS_DIR) + "/server/web/ads/" + sprite->name + ".svg";
    // The full-screen size equals the 540 by 960 the test draws at. The banner is a wide strip of
    // 640 by 100.
    sprite->width = banner ? 640 : 540;
    sprite->height = banner ? 100 : 960;
    return sprite;
  };
  creative.seconds = 15;
  creative.closableAfter = 5;
  for (int code = 0; code < 3; ++code) {
    pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", code);
    for (pq::AdFormat format : {pq::AdFormat::Interstitial, pq::AdFormat::Rewarded, pq::AdFormat::Banner}) {
      creative.format = format;
      creative.picture = picture(format);
      ASSERT_NE(creative.picture, nullptr);
      if (format == pq::AdFormat::Banner)
        pq::AdBanner::Show(creative, nullptr);
      else
        pq::AdScreen::Show(creative, {});
      Frames(3);
      const char* kind = format == pq::AdFormat::Banner     ? "advert-banner"
                         : format == pq::AdFormat::Rewarded ? "advert-rewarded"
                                                            : "advert-interstitial";
      std::string name = std::string(kind) + "-" + std::to_string(code);
      std::vector<std::string> texts;
      // Just one of the two canvases is expected for a given format, so a canvas that is not found
      // is skipped.
      for (const char* canvas : {"AdCanvas", "AdBannerCanvas"})
        if (GameObject* c = GameObject::Find(canvas))
          for (auto* t : c->GetComponentsInChildren<ui::Text>()) texts.push_back(t->text);
      ExpectGlyphs(texts, name);
      Draw(540, 960);
      std::string error;
      auto file = ArtefactDir() / (name + ".png");
      ASSERT_TRUE(offscreen_->SavePng(file.string(), error)) << error;
      EXPECT_GT(Colours(file), 2u) << name << " looks blank";
      pqtest::ExpectCleanLayout(*fonts_, name);
      // Both kinds are cleared whatever was shown: there may be no current AdScreen after a
      // banner, hence the test for null. An advert left standing would appear in the next picture.
      if (pq::AdScreen* ad = pq::AdScreen::Current()) Destroy(ad->gameObject());
      pq::AdBanner::Hide();
      Frames(1);
    }
  }
  // The preference outlives this test within the process, so it is put back to English for the
  // tests that follow.
  pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", 0);
}

class GameScreensTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // Writing to a child that has already exited raises SIGPIPE, which by default would end the
    // whole test program. Ignored, it becomes a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    // The process id keeps test programs running at the same time apart. The folder is removed
    // first because ids are reused and an old run may have left one behind.
    dir = std::filesystem::temp_directory_path() / ("pq-screens-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string serverExe = (pqtest::ProgramDir() / "pebblequest-server").string();
    // The keys are made before the server starts on the same data directory, and the client's
    // config below points at the public one.
    ASSERT_EQ(
        std::system((serverExe + " keygen --data-dir " + (dir / "server").string() + " > /dev/null 2>&1").c_str()), 0);
    // Port 0 lets the system pick a free port, so runs do not collide. The real address is known
    // only from the line the server prints, which is why the test has to read it before starting a
    // client.
    server = std::make_unique<pqtest::Child>(
        serverExe, std::vector<std::string>{"serve", "--data-dir", (dir / "server").string(), "--listen", "127.0.0.1:0",
                                            "--log-level", "warn"});
    auto line = server->ReadLine(15);
    ASSERT_TRUE(line && line->rfind("listening on ", 0) == 0);
    // "listening on " is 13 characters long, so what remains is the address handed to the client
    // with --server.
    baseUrl = line->substr(13);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before a client reads it.
    std::ofstream(dir / "client.json")
        << json{{"rsaPublicKeyFile", (dir / "server" / "rsa_public.b64").string()}}.dump();
  }
  // The server is stopped before its data directory is deleted. The error code form keeps a failed
  // deletion from throwing during tear-down, and resetting a server the test has already stopped
  // does nothing.
  void TearDown() override {
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ScreensTest::TearDown();
  }
  // Each tag gets its own data directory, so a client starts without saved progress. The fixed
  // seed and the neutral locale keep the pictures comparable between runs and machines, and the
  // dummy drivers let it run without a display or sound device.
  std::unique_ptr<pqtest::Child> Client(int lang, const std::string& tag) {
    return std::make_unique<pqtest::Child>(
        PQ_CLIENT_EXE,
        std::vector<std::string>{"--headless", "--automation", "--seed", "3", "--lang", std::to_string(lang),
                                 "--data-dir", (dir / ("client-" + tag)).string(), "--config",
                                 (dir / "client.json").string(), "--server", baseUrl},
        std::vector<std::string>{"LC_ALL=C", "LANG=C", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  }
  // A screenshot and the texts shown, checked as above.
  void Shoot(pqtest::Child& client, const std::string& name) {
    auto file = ArtefactDir() / (name + ".png");
    // The client process writes the picture and the test reads it back from the shared path. A
    // failed ASSERT here leaves only Shoot; the calling test goes on.
    json shot = client.Ask({{"cmd", "screenshot"}, {"path", file.string()}});
    ASSERT_EQ(shot.value("ok", false), true) << shot.dump();
    EXPECT_GT(Colours(file), 2u) << name << " looks blank";
    std::vector<std::string> texts;
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"])
      if (o.contains("text")) texts.push_back(o["text"]);
    ExpectGlyphs(texts, name);
    pqtest::ExpectCleanLayout(client, name);
  }
  // The path of the active object named `name` under an object whose path contains `under`.
  static std::string PathUnder(pqtest::Child& client, const std::string& under, const std::string& name) {
    // Needed where a name is not unique: the home scene and the start popup each have a PlayBtn.
    // The first match in tree order is returned, or an empty string if there is none.
    json tree = client.Ask({{"cmd", "tree"}});
    for (const json& o : tree["objects"]) {
      std::string path = o.value("path", "");
      if (path.find(under) != std::string::npos && o.value("name", "") == name) return path;
    }
    return "";
  }
  std::filesystem::path dir;
  std::string baseUrl;
  std::unique_ptr<pqtest::Child> server;
};

TEST_F(GameScreensTest, BootHomeAndRetryInEveryLanguage) {
  for (int code = 0; code < 3; ++code) {
    auto client = Client(code, std::to_string(code));
    ASSERT_TRUE(client->ok());
    // Advancing by zero seconds brings the client to its first picture before any game time has
    // passed.
    client->Ask({{"cmd", "advance"}, {"seconds", 0}});
    Shoot(*client, "boot-" + std::to_string(code));
    // The boot screen's bar fills as the session starts and never goes back.
    float last = 0;
    bool shotMidway = false;
    // A timeout of 0 asks without waiting, so the loop itself sets the pace: at most 200 steps of
    // 0.05 seconds, or 10 seconds of game time. Small steps are what make the bar's progress
    // visible between readings.
    for (int i = 0; i < 200 && !client->Ask({{"cmd", "waitFor"}, {"name", "HomeScene"}, {"timeout", 0}})["found"];
         ++i) {
      json tree = client->Ask({{"cmd", "tree"}});
      for (const json& o : tree["objects"]) {
        if (o.value("name", "") != "ProgressFill") continue;
        // A bar without a fill value reads as -1, which is below the starting 0 and so fails the
        // check below.
        float fill = o.value("fill", -1.0f);
        EXPECT_GE(fill, last) << "the boot progress went back";
        last = fill;
        // One picture per language, at the first reading above 0.3. The flag stops later readings
        // from overwriting it.
        if (!shotMidway && fill > 0.3f) {
          Shoot(*client, "boot-progress-" + std::to_string(code));
          shotMidway = true;
        }
      }
      client->Ask({{"cmd", "advance"}, {"seconds", 0.05}});
    }
    // The last reading is taken before the home scene appears, so the bar need not have been seen
    // full; past half is enough to show that it moved.
    EXPECT_GT(last, 0.5f) << "the boot progress did not follow the start-up";
    json found = client->Ask({{"cmd", "waitFor"}, {"name", "HomeScene"}, {"timeout", 10}}, 30);
    ASSERT_EQ(found.value("found", false), true) << found.dump();
    client->Ask({{"cmd", "advance"}, {"seconds", 1.5}});  // the fade has uncovered the scene
    Shoot(*client, "home-" + std::to_string(code));
    EXPECT_EQ(client->Ask({{"cmd", "text"}, {"id", 10003}})["text"], code == 2   ? "無廣告"
                                                                     : code == 1 ? "无广告"
                                                                                 : "No Ads.");
    // Into the first level the way a player goes: the start popup, then the goals popup over
    // the level's filled panel, then the level itself.
    ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", "PlayBtn"}}).value("ok", false));
    ASSERT_TRUE(
        client->Ask({{"cmd", "waitFor"}, {"name", "StartGamePopup(Clone)"}, {"timeout", 5}}).value("found", false));
    client->Ask({{"cmd", "advance"}, {"seconds", 1}});
    Shoot(*client, "start-game-" + std::to_string(code));
    // Tapping plain "PlayBtn" here could hit the home scene's button behind the popup, so the
    // popup's own button is found and then tapped by its full path.
    std::string play = PathUnder(*client, "StartGamePopup(Clone)", "PlayBtn");
    ASSERT_FALSE(play.empty());
    ASSERT_TRUE(client->Ask({{"cmd", "tap"}, {"name", play}}).value("ok", false));
    json goals = client->Ask({{"cmd", "waitFor"}, {"name", "LevelGoalsPopup(Clone)"}, {"timeout", 10}}, 30);
    ASSERT_EQ(goals.value("found", false), true) << goals.dump();
    client->Ask({{"cmd", "advance"}, {"seconds", 1}});
    Shoot(*client, "game-goals-" + std::to_string(code));
    // Nothing is tapped between the goals picture and the level picture; the test only lets three
    // seconds of game time pass.
    client->Ask({{"cmd", "advance"}, {"seconds", 3}});
    Shoot(*client, "game-" + std::to_string(code));
    // An orderly exit is part of the test: the client must end within the wait with code 0, in
    // each language.
    client->Ask({{"cmd", "quit"}});
    EXPECT_EQ(client->Wait(10), 0);
  }
  server.reset();  // nobody answers any more: the retry popup
  // A new tag means an empty data directory, so this client starts fresh and cannot draw on what
  // the earlier ones saved.
  auto client = Client(0, "retry");
  json popup;
  for (int i = 0; i < 200; ++i) {
    client->Ask({{"cmd", "advance"}, {"seconds", 0.05}});
    if (client->Ask({{"cmd", "waitFor"}, {"name", "RetryPopup(Clone)"}, {"timeout", 0}}).value("found", false)) break;
  }
  client->Ask({{"cmd", "advance"}, {"seconds", 0.5}});
  Shoot(*client, "retry-network-0");
  client->Ask({{"cmd", "quit"}});
}

}  // namespace
