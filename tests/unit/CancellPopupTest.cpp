// The cancellation popup's first page in-process: the continue button stays covered by the
// countdown for the popup's seconds and is uncovered once they are over, at once when there
// are none; the countdown shows each second as it passes.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/LangManager.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "hub/CancellPopup.h"
#include "hub/HubTemplates.h"
#include "ui/LevelScene.h"
#include "ui/UiKit.h"
#include "ui/UiTemplates.h"

namespace {

using engine::GameObject;

// Opens the cancellation popup on a bare LevelScene host and follows its countdown frame by frame.
// The fixture registers the templates before anything is opened and builds a canvas with a filled
// "Safe" object. EventCenter is shared by the whole process, so it is cleared before and after
// each test.
class CancellPopupTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    pq::EventCenter::GetInstance().Clear();
    // Captions are compared letter by letter, so the stored language is fixed here and not left to
    // an earlier test.
    pq::PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", 0);
    E().resources().SetAssetsDir(PQ_ASSETS_DIR);
    pq::RegisterUiTemplates(E().resources());
    pq::RegisterHubTemplates(E().resources());
    GameObject* canvas = engine::ui::CreateCanvas("Canvas");
    pq::uikit::Fill(engine::ui::CreateUiObject("Safe", canvas));
    host = GameObject::Create("LevelScene")->AddComponent<pq::LevelScene>();
  }
  void TearDown() override {
    pq::EventCenter::GetInstance().Clear();
    EngineTest::TearDown();
  }
  // Counts sixty frames to the second, plus one so that a wait ends just past the boundary:
  // Seconds(1) runs 61 frames.
  void Seconds(float s) { Frames(static_cast<int>(s * 60) + 1); }
  pq::LevelScene* host = nullptr;
};

TEST_F(CancellPopupTest, TheContinueButtonIsUncoveredWhenTheSecondsAreOver) {
  for (int seconds : {0, 1, 3}) {
    SCOPED_TRACE("cd " + std::to_string(seconds));
    pq::CancellPopup* popup = nullptr;
    host->OpenPopup<pq::CancellPopup>("Popups/CancellPopup", [&](pq::CancellPopup* p) {
      popup = p;
      p->cd = seconds;  // before its start step counts down
    });
    Frames(3);
    ASSERT_NE(popup, nullptr);
    GameObject* cover = popup->cdTime->gameObject()->parent();
    // With 0 seconds the cover is already gone after three frames, and the loop below is skipped.
    EXPECT_EQ(cover->activeSelf(), seconds > 0);
    for (int left = seconds; left > 0; --left) {
      EXPECT_EQ(popup->cdTime->text, "Continue(" + std::to_string(left) + "s)");
      EXPECT_TRUE(cover->activeSelf());
      EXPECT_FALSE(popup->continueText->gameObject()->activeSelf()) << "the caption waits beneath the cover";
      Seconds(1);
    }
    EXPECT_EQ(popup->cdTime->text, "Continue(0s)");
    EXPECT_FALSE(cover->activeSelf());
    EXPECT_TRUE(popup->continueText->gameObject()->activeSelf());
    EXPECT_TRUE(popup->readyCamcellPanel->activeSelf());
    EXPECT_FALSE(popup->verifyCancellPanel->activeSelf());
    popup->Close();
    // Gives the closed popup forty frames before the next pass opens another on the same host.
    Frames(40);
  }
}

}  // namespace
