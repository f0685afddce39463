// Pictures of the level screens in the game's three languages, kept as test artefacts in
// <build>/test-artifacts/screens/: the start popup, the goals popup and the level scene of the
// shipped levels 2 (two collect goals) and 3 (a score goal only), a booster chosen for placing,
// and the level's popups (booster purchase, exit question, win, out of moves, lose). The match-3 scene runs in process
// with its real templates; the server is a fake that answers at once. Each picture must pass the layout check.
#include <gtest/gtest.h>

#include <filesystem>

#include "FakeMatch3Services.h"
#include "LayoutCheck.h"
#include "ScreenArtefacts.h"
#include "SdlTestSupport.h"
#include "core/UserManager.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "framework/EventCenter.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "match3/GameScene.h"
#include "match3/LevelEntryTemplates.h"
#include "match3/Match3Registry.h"
#include "match3/ResultPopupTemplates.h"
#include "match3/StartGamePopup.h"
#include "ui/Popup.h"
#include "ui/UiTemplates.h"

namespace {

using engine::GameObject;

class LevelScreensTest : public pqtest::SdlFrameTest {
 protected:
  void SetUp() override {
    SdlFrameTest::SetUp();
    pq::EventCenter::GetInstance().Clear();
    engine::PlayerPrefs::DeleteAll();
    E().resources().SetAssetsDir(PQ_ASSETS_DIR);
    pq::RegisterUiTemplates(E().resources());
    pq::RegisterMatch3(E().resources(), E().scenes());
    pq::RegisterResultPopupTemplates(E().resources());
    pq::RegisterLevelEntryTemplates(E().resources());
    services = std::make_shared<pqtest::FakeMatch3Services>();
    services->user->passLevel = 3;
    services->user->allProp.props = {{10001, 2}};  // one kind of booster to place, none of the others
    pq::Match3Services::Install(services);
    pqtest::MakeIdleRoot(services->user);  // the start popup leaves the score goal on it
  }
  void TearDown() override {
    pq::GameRoot::Instance = nullptr;
    pq::Match3Services::Install(nullptr);
    pq::EventCenter::GetInstance().Clear();
    engine::PlayerPrefs::DeleteAll();
    SdlFrameTest::TearDown();
  }
  void Shoot(const std::string& name) {
    Draw(540, 960);
    auto dir = pqtest::ArtefactDir();
    std::string error;
    ASSERT_TRUE(offscreen_->SavePng((dir / (name + ".png")).string(), error)) << error;
    pqtest::ExpectCleanLayout(*fonts_, name);
  }
  void CloseAll(pq::SceneBase* host) {
    for (int i = 0; i < 5 && !host->currentPopups.empty(); ++i) {
      host->CloseCurrentPopup();
      Frames(30);
    }
  }
  std::shared_ptr<pqtest::FakeMatch3Services> services;
};

TEST_F(LevelScreensTest, LevelAndItsPopupsInEveryLanguage) {
  for (int code = 0; code < 3; ++code) {
    const std::string lang = "-" + std::to_string(code);
    pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", code);
    pq::GameScene* scene = nullptr;
    for (int level : {3, 2}) {  // the popups are taken on level 2, the last one loaded
      const std::string tag = "-" + std::to_string(level) + lang;
      services->user->passLevel = level;
      E().scenes().LoadScene(pq::kMatch3SceneName);
      Frames(3);
      scene = pq::GameScene::ins.get();
      ASSERT_NE(scene, nullptr);
      // The start popup of the level, as the home scene opens it, over the level's first frame.
      scene->popups.Host()->OpenPopup<pq::StartGamePopup>("Popups/StartGamePopup",
                                                          [level](pq::StartGamePopup* p) { p->LoadLevelData(level); });
      bool goalsShot = false, startShot = false;
      for (int i = 0; i < 400 && !scene->gameStarted; ++i) {
        Frames(1);
        if (!startShot && i == 40) {  // both popups have grown to their size
          Shoot("start" + tag);
          startShot = true;
          CloseAll(scene->popups.Host());
        }
        if (startShot && !goalsShot && GameObject::Find("LevelGoalsPopup(Clone)")) {
          Shoot("level-goals" + tag);
          goalsShot = true;
        }
      }
      ASSERT_TRUE(scene->gameStarted);
      EXPECT_TRUE(goalsShot);
      Frames(30);
      Shoot("level" + tag);
    }

    scene->OnBooster1ButtonPressed();  // one owned: chosen for placing, its name shown
    E().Advance(0.5);
    Shoot("level-booster-chosen" + lang);
    scene->boosterBar.Place({});  // a tap beside the board puts it back
    E().Advance(0.5);

    pq::SceneBase* host = scene->popups.Host();
    scene->OnBooster2ButtonPressed();  // none owned: the purchase popup
    E().Advance(1);
    Shoot("booster" + lang);
    CloseAll(scene);
    CloseAll(host);

    host->OpenPopup<pq::Popup>("Popups/ExitGamePopup");
    E().Advance(1);
    Shoot("exit" + lang);
    CloseAll(host);

    scene->gameState.score = 2000;
    scene->OpenWinPopup();
    E().Advance(2);
    Shoot("win" + lang);
    CloseAll(host);

    scene->popups.ShowOffer(*host);
    E().Advance(1);
    Shoot("out-of-moves" + lang);
    CloseAll(host);
    scene->OpenLosePopup();
    E().Advance(1);
    Shoot("lose" + lang);
    CloseAll(host);
  }
}

}  // namespace
