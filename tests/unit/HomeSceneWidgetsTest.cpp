// The small components of the home screens' layouts: the animated button, the sprite
// swapper, the boot caption, the red-dot pulse and the safe-area panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "core/GameRoot.h"
#include "engine/AutomationDriver.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/EventCenter.h"
#include "framework/PlayerPrefsDataMgr.h"
#include "scenes/SpriteSwapper.h"
#include "ui/AnimatedButton.h"
#include "ui/Animator.h"
#include "ui/Loading.h"
#include "ui/LoadingAnima.h"
#include "ui/RedDot.h"
#include "ui/SafeAreaPanel.h"
#include "ui/UiKit.h"

using namespace engine;
using namespace engine::ui;
using namespace pq;

namespace {

// Gives each test a fresh engine with one bare canvas and no home scene, so that a component is
// tried on an object made in the test. A test that needs a root sets GameRoot::Instance itself,
// and TearDown clears it.
class HomeSceneWidgetsTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The canvas is an engine object, so the base class has to have made the engine first.
    canvas = CreateCanvas("Canvas");
  }
  void TearDown() override {
    GameRoot::Instance = nullptr;
    EngineTest::TearDown();
  }
  GameObject* canvas = nullptr;
};

TEST_F(HomeSceneWidgetsTest, AnimatedButtonRunsOneActionPerHalfSecondAfterItsPressAnimation) {
  // Centred on the canvas and 300 by 200 in size, so the taps at (540, 960) land in its middle.
  GameObject* go = uikit::Group("Btn", canvas, {0.5f, 0.5f}, {0, 0}, {300, 200});
  go->AddComponent<Image>();
  auto* animator = go->AddComponent<Animator>();
  int pressedAnims = 0;
  // Replaces the press animation with a counter, which tells an accepted press from a blocked one.
  animator->states["Pressed"] = [&](GameObject&) { ++pressedAnims; };
  auto* button = go->AddComponent<AnimatedButton>();
  double clickedAt = -1;
  int clicks = 0;
  button->onClick().AddListener([&] {
    ++clicks;
    clickedAt = E().time().time;
  });
  Frames(1);

  double tappedAt = E().time().time;
  AutomationDriver::TapAt(E(), 540, 960);  // press, release: the click lands in the release frame
  // TapAt runs its own frames, so the time read right after it is that of the release, and the
  // delay of the action is measured from there.
  double releasedAt = E().time().time;
  EXPECT_EQ(pressedAnims, 1);
  EXPECT_EQ(clicks, 0) << "the action waits for the press animation";
  // At 60 frames a second, 12 frames are 0.2 s: the first action has run by then, but the half
  // second has not passed, so the second tap must cause neither an action nor an animation.
  Frames(12);  // 0.2 s: the second tap is blocked
  AutomationDriver::TapAt(E(), 540, 960);
  Frames(6);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(pressedAnims, 1);
  // The margin of 0.02 s is a little more than one frame of about 0.017 s, since the action can
  // only run on a frame.
  EXPECT_NEAR(clickedAt - releasedAt, 0.1, 0.02);
  EXPECT_GT(clickedAt, tappedAt);

  // With the 12 and 6 frames before, this makes 48 frames or 0.8 s since the first tap, well past
  // the block.
  Frames(30);  // past the half second: clicks are accepted again
  AutomationDriver::TapAt(E(), 540, 960);
  Frames(8);
  EXPECT_EQ(clicks, 2);

  // A secondary pointer and a button that is not interactable do nothing.
  Frames(40);
  // The last argument is the pointer's id; 1 is a second finger. Down and up go into separate
  // frames, as in a real tap, so the id is the sole reason for the refusal.
  E().input().QueuePointer(PointerPhase::Down, {540, 960}, 1);
  Frames(1);
  E().input().QueuePointer(PointerPhase::Up, {540, 960}, 1);
  Frames(10);
  EXPECT_EQ(clicks, 2);
  button->interactable = false;
  AutomationDriver::TapAt(E(), 540, 960);
  Frames(10);
  EXPECT_EQ(clicks, 2);
  // Refused taps must not leave the button blocked, or it would swallow the first good tap after
  // them.
  EXPECT_FALSE(button->blockInput);
}

TEST_F(HomeSceneWidgetsTest, SpriteSwapperShowsEitherSprite) {
  GameObject* go = CreateUiObject("Switch", canvas);
  auto* image = go->AddComponent<Image>();
  auto* swapper = go->AddComponent<SpriteSwapper>();
  // The sprites are empty but distinct objects, and the checks compare the pointers, so no picture
  // has to be loaded.
  swapper->enabledSprite = std::make_shared<Sprite>();
  swapper->disabledSprite = std::make_shared<Sprite>();
  // The swapper finds the image on its own object as it is added, which is why the image is added
  // first.
  ASSERT_EQ(swapper->image, image);
  swapper->SetEnabled(true);
  EXPECT_EQ(image->sprite, swapper->enabledSprite);
  swapper->SwapSprite();
  EXPECT_EQ(image->sprite, swapper->disabledSprite);
  swapper->SwapSprite();
  EXPECT_EQ(image->sprite, swapper->enabledSprite);
  swapper->SetEnabled(false);
  EXPECT_EQ(image->sprite, swapper->disabledSprite);
  image->sprite = nullptr;
  swapper->SwapSprite();
  EXPECT_EQ(image->sprite, swapper->enabledSprite) << "from neither sprite it shows the enabled one";
}

TEST_F(HomeSceneWidgetsTest, BootCaptionTypesLoadingInTwoSecondsAndStartsAgain) {
  auto* caption = uikit::AddText("Caption", canvas, "old", 40, {0.5f, 0.5f}, {0, 0}, {400, 80});
  // Switched off beforehand, so that the check after one frame shows the component turning it on.
  caption->richText = false;
  auto* anima = caption->gameObject()->AddComponent<LoadingAnima>();
  anima->text = caption;
  // Ten characters in two seconds make one every 0.2 s, so about five are there after one second.
  const std::string full = "loading...";
  Frames(1);
  EXPECT_TRUE(caption->richText);
  EXPECT_LT(caption->text.size(), 2u) << "cleared, then typed";
  Frames(60);  // 1 s
  EXPECT_GT(caption->text.size(), 1u);
  EXPECT_LT(caption->text.size(), full.size());
  // Length alone would accept any text; this comparison demands that what is typed so far is the
  // beginning of the caption.
  EXPECT_EQ(full.compare(0, caption->text.size(), caption->text), 0) << caption->text;
  // With the 61 frames before, that is 119 frames or 1.98 s, so at most the last character may
  // still be missing.
  Frames(58);  // just before 2 s
  EXPECT_GE(caption->text.size(), full.size() - 1);
  Frames(60);  // 3 s: typing again
  EXPECT_LT(caption->text.size(), full.size());
  EXPECT_EQ(full.compare(0, caption->text.size(), caption->text), 0) << caption->text;
}

// Stands for the root object, which settles a first run's language in its Start.
class SettlesLanguage : public engine::Component {
 protected:
  // Language 2 is traditional Chinese, so a caption that was fixed too early would show other
  // characters.
  void Start() override { PlayerPrefsDataMgr::Instance().SaveValue<int32_t>("Lang", 2); }
};

TEST_F(HomeSceneWidgetsTest, BootCaptionIsInTheLanguageSettledByAStartAfterItsOwn) {
  auto* caption = uikit::AddText("Caption", canvas, "", 40, {0.5f, 0.5f}, {0, 0}, {400, 80});
  caption->gameObject()->AddComponent<LoadingAnima>()->text = caption;
  // Created after the caption, so its Start comes second. The caption therefore may not settle its
  // language in its own Start.
  GameObject::Create("Root")->AddComponent<SettlesLanguage>();
  Frames(90);  // three quarters of the typing
  const std::string full = "加載中...";
  // Sizes are in UTF-8 bytes, three for each Chinese character: the two characters here are 6
  // bytes and the full caption 12. After 1.5 of 2 seconds more than half of it is typed.
  EXPECT_GE(caption->text.size(), std::string("加載").size());
  EXPECT_EQ(full.compare(0, caption->text.size(), caption->text), 0) << caption->text;
  // The setting is stored outside the fixture, whose TearDown does not remove it, and would change
  // the language of later tests.
  engine::PlayerPrefs::DeleteKey("Lang");
}

TEST_F(HomeSceneWidgetsTest, LoadingScreenMovesOnToTheHomeScene) {
  // The marker shows that the scene was really built, beyond its name having become the active
  // one.
  E().scenes().Register("HomeScene", [] { GameObject::Create("HomeMarker"); });
  GameObject::Create("Boot")->AddComponent<Loading>();
  Frames(1);
  EXPECT_EQ(E().scenes().activeSceneName(), "HomeScene");
  EXPECT_NE(GameObject::Find("HomeMarker"), nullptr);
}

TEST_F(HomeSceneWidgetsTest, RedDotPulsesWhileActive) {
  GameObject* dot = CreateUiObject("RedDot", canvas);
  dot->AddComponent<RedDot>();
  // One pulse takes 1.2 s, that is 36 frames up to 1.2 times the size and 36 back down to 1.
  Frames(36);  // 0.6 s
  EXPECT_NEAR(dot->transform.localScale.x, 1.2f, 0.02f);
  EXPECT_EQ(dot->transform.localScale.z, 1);
  Frames(36);  // 1.2 s
  EXPECT_NEAR(dot->transform.localScale.x, 1.0f, 0.02f);
  Frames(36);
  EXPECT_NEAR(dot->transform.localScale.x, 1.2f, 0.02f) << "and again";
  dot->SetActive(false);
  Frames(80);
  float still = dot->transform.localScale.x;
  // 40 frames are more than half a pulse, so a pulse still running would show as a changed scale.
  Frames(40);
  EXPECT_EQ(dot->transform.localScale.x, still) << "no pulse while hidden";
}

TEST_F(HomeSceneWidgetsTest, SafeAreaPanelFitsTheLayoutOnlyWhenTheRootExists) {
  GameObject* rootObject = GameObject::Create("Root");
  rootObject->SetActive(false);
  auto* root = rootObject->AddComponent<GameRoot>();
  // A value no refresh would give, so that the 0 found later must have been written by the panel.
  root->safeY = -1;

  // Built as a layout is: the lists are set before the panel's creation step.
  auto build = [&](const std::string& name) {
    BuildScope scope;
    GameObject* safe = uikit::Fill(CreateUiObject(name, canvas));
    auto* panel = safe->AddComponent<SafeAreaPanel>();
    // A rectangle of 100 by 100 centred at (10, 20): its upper right corner lies at (10 + 50, 20 +
    // 50) = (60, 70), the value that is expected as long as nothing moved it.
    auto make = [&](const char* n) {
      auto* r = RectOf(uikit::Group(n, safe, {0.5f, 0.5f}, {10, 20}, {100, 100}));
      return r;
    };
    // The four lists are treated differently, so each gets one rectangle of its own, all with the
    // same start values.
    panel->rectTransforms = {make("Content")};
    panel->rectTransforms2 = {make("Bottom")};
    panel->rectTransforms3 = {make("Notched")};
    panel->safeUI = {make("Moved")};
    return panel;
  };

  // Without a root nothing is touched.
  SafeAreaPanel* none = build("NoRoot");
  EXPECT_EQ(none->safeUI[0]->anchoredPosition, Vec2(10, 20));
  EXPECT_EQ(none->rectTransforms[0]->offsetMax(), Vec2(60, 70));

  // Set after the first panel was built and before the next one, as the panel looks for the root
  // while it is created.
  GameRoot::Instance = root;
  SafeAreaPanel* flat = build("Flat");  // the desktop: no bottom inset
  EXPECT_EQ(root->safeY, 0);
  EXPECT_EQ(flat->safeUI[0]->anchoredPosition, Vec2(10, -30)) << "moved down by 50";
  // The upper edge is pulled 153 below the parent's top, the height of the bar in the home scene.
  EXPECT_EQ(flat->rectTransforms[0]->offsetMax(), Vec2(0, -153));
  EXPECT_EQ(flat->rectTransforms2[0]->anchoredPosition, Vec2(0, 153));
  EXPECT_EQ(flat->rectTransforms3[0]->anchoredPosition, Vec2(10, 20)) << "untouched without an inset";
  EXPECT_EQ(flat->_rectTransform->anchorMin, Vec2(0, 0));
  EXPECT_EQ(flat->_rectTransform->anchorMax, Vec2(1, 1));

  SafeAreaPanel* notched = build("Notched");
  // The safe area starts 96 above the bottom and is 1760 high on a screen of 1920, so the anchors
  // become 96 / 1920 = 0.05 and (96 + 1760) / 1920, about 0.967.
  notched->RefreshPanel({0, 96, 1080, 1760}, {1080, 1920});
  EXPECT_EQ(root->safeY, 96);
  // The inset of 96 is what makes the panel place this list; with an inset of 0 it stayed at (10,
  // 20) above.
  EXPECT_EQ(notched->rectTransforms3[0]->anchoredPosition, Vec2(0, -153));
  EXPECT_EQ(notched->_rectTransform->anchorMin, Vec2(0, 0.05f));
  EXPECT_EQ(notched->_rectTransform->anchorMax, Vec2(1, 1856.0f / 1920));
}

}  // namespace
