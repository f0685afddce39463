// The settings popup and the level host's popups drawn in-process: a language chosen in the
// settings reaches every popup open behind it, the texts' listeners go with their popups, and
// pictures of the settings popup, the how-to-play page, the boosters' help and the reward
// popup in the three languages are kept as test artefacts in <build>/test-artifacts/screens/.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LayoutCheck.h"
#include "ScreenArtefacts.h"
#include "SdlTestSupport.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "hub/HubTemplates.h"
#include "hub/SettingsPopup.h"
#include "hub/TurnPopup.h"
#include "ui/LevelScene.h"
#include "ui/UiKit.h"
#include "ui/UiTemplates.h"
#include "ui/shared/CongratulationsPopup.h"
#include "ui/shared/HintPopup.h"

namespace {

using pqtest::ArtefactDir;
using pqtest::Colours;

using namespace engine;

size_t LangListeners() {
  auto& dic = pq::EventCenter::GetInstance().eventDic;
  auto it = dic.find(pq::LangManager::kLangChanged);
  return it == dic.end() ? 0 : static_cast<pq::EventInfo&>(*it->second).actions.size();
}

class SettingsScreensTest : public pqtest::SdlFrameTest {
 protected:
  void SetUp() override {
    SdlFrameTest::SetUp();
    pq::EventCenter::GetInstance().Clear();
    pq::RegisterUiTemplates(E().resources());
    pq::RegisterHubTemplates(E().resources());
    pq::uikit::BuildSceneCanvas("Backgrounds/Home");
    host = GameObject::Create("LevelScene")->AddComponent<pq::LevelScene>();
  }
  void TearDown() override {
    pq::EventCenter::GetInstance().Clear();
    SdlFrameTest::TearDown();
  }
  std::vector<ui::Text*> Texts() { return GameObject::Find("Canvas")->GetComponentsInChildren<ui::Text>(); }
  void CloseAll() {
    while (!host->currentPopups.empty()) {
      host->CloseCurrentPopup();
      Frames(1);
    }
    Frames(40);  // closing animations end and their objects go
  }
  pq::SettingsPopup* Settings() {
    GameObject* g = GameObject::Find("SettingsPopup(Clone)");
    return g ? g->GetComponent<pq::SettingsPopup>() : nullptr;
  }
  pq::LevelScene* host = nullptr;
};

TEST_F(SettingsScreensTest, ALanguageChosenReachesEveryPopupBehindTheSettings) {
  pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", 0);
  const size_t before = LangListeners();
  host->OpenPopup<pq::HintPopup>("Popups/HintPopup");
  host->OpenPopup<pq::CongratulationsPopup>("Popups/CongratulationsPopup",
                                            [](pq::CongratulationsPopup* p) { p->Init(30, 6, [] {}); });
  host->OpenPopup<pq::TurnPopup>("Popups/TurnPopup");
  host->OpenPopup<pq::SettingsPopup>("Popups/SettingsPopup");
  Frames(40);
  ASSERT_NE(Settings(), nullptr);
  EXPECT_GT(LangListeners(), before);

  const pq::LangDic& table = pq::LangManager::Table();
  for (int code : {2, 1, 0}) {
    SCOPED_TRACE(code);
    Settings()->langDrop->Show();
    Frames(1);
    Settings()->langDrop->Pick(code);  // what a tap on the list's item does
    Frames(1);
    EXPECT_EQ(pq::PlayerPrefsDataMgr::Instance().LoadValue<int32_t>("Lang"), code);
    // No text on screen may still be another language's form of an entry.
    for (ui::Text* t : Texts())
      for (const auto& [key, item] : table.dic) {
        const std::string* forms[] = {&item.en, &item.zh, &item.tc};
        const std::string& now = *forms[code];
        for (const std::string* other : forms)
          if (*other != now && t->text == *other)
            ADD_FAILURE() << t->gameObject()->Path() << " still shows \"" << t->text << "\" (text " << key << ")";
      }
    EXPECT_EQ(Settings()->title->text, pq::LangManager::GetInstance().UpdateLang(1011));
    auto shown = [&](const char* popup, const char* name) {
      GameObject* g = GameObject::Find(popup)->FindChild(name);
      return g ? g->GetComponent<ui::Text>()->text : std::string("(none)");
    };
    auto& lang = pq::LangManager::GetInstance();
    EXPECT_EQ(shown("HintPopup(Clone)", "Window/Row/Name"), lang.UpdateLang(1081));
    EXPECT_EQ(shown("CongratulationsPopup(Clone)", "Window/Title"), lang.UpdateLang(1071));
    EXPECT_EQ(shown("CongratulationsPopup(Clone)", "Window/AwardNum"), "+30");  // a number keeps its text
    EXPECT_EQ(shown("TurnPopup(Clone)", "Window/Title"), lang.UpdateLang(1200));
  }

  CloseAll();
  EXPECT_EQ(LangListeners(), before) << "the closed popups' texts still listen";
  pq::LangManager::GetInstance().ChangeLang(1);  // and announcing afterwards touches nothing gone
  Frames(1);
}

TEST_F(SettingsScreensTest, PicturesInEveryLanguage) {
  struct Screen {
    const char* name;
    std::function<void()> open;
    bool openList = false;  // the settings' language list too
  };
  std::vector<Screen> screens = {
      {"settings", [&] { host->OpenPopup<pq::SettingsPopup>("Popups/SettingsPopup"); }},
      {"settings-list", [&] { host->OpenPopup<pq::SettingsPopup>("Popups/SettingsPopup"); }, true},
      {"turn", [&] { host->OpenPopup<pq::TurnPopup>("Popups/TurnPopup"); }},
      {"host-hint", [&] { host->OpenPopup<pq::HintPopup>("Popups/HintPopup"); }},
      {"host-reward", [&] { host->OpenPopup<pq::CongratulationsPopup>("Popups/CongratulationsPopup"); }},
  };
  engine::PlayerPrefs::SetInt("sound_enabled", 1);  // the settings show one switch on, one off
  for (int code = 0; code < 3; ++code) {
    pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", code);
    for (const Screen& s : screens) {
      s.open();
      Frames(90);  // the opening animations settle
      if (s.openList) {
        ASSERT_NE(Settings(), nullptr);
        Settings()->langDrop->Show();
        Frames(2);
      }
      std::string name = std::string(s.name) + "-" + std::to_string(code);
      std::vector<std::string> texts;
      for (ui::Text* t : Texts()) texts.push_back(t->text);
      for (const std::string& t : texts) EXPECT_TRUE(fonts_->MissingGlyphs(t).empty()) << name << ": \"" << t << "\"";
      Draw(540, 960);
      std::string error;
      auto file = ArtefactDir() / (name + ".png");
      ASSERT_TRUE(offscreen_->SavePng(file.string(), error)) << error;
      EXPECT_GT(Colours(file), 2u) << name << " looks blank";
      // An open language list lies over the rows beneath it by design.
      if (!s.openList) pqtest::ExpectCleanLayout(*fonts_, name);
      if (pq::SettingsPopup* p = Settings())
        if (p->langDrop->expanded()) p->langDrop->Hide();
      CloseAll();
    }
  }
}

}  // namespace
