/*
 * Runs UI tweens for a counted number of frames and compares the values they have reached. Thirty
 * frames are half a second, and linear easing makes the values on the way easy to work out. A
 * second test destroys the tweened component, and later its object, while it still holds the
 * tween.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTweens.h"

using namespace engine;
using namespace engine::ui;

namespace {

class UiTweensTest : public pqtest::EngineTest {
 protected:
  GameObject* canvas = nullptr;
  void SetUp() override {
    EngineTest::SetUp();
    canvas = CreateCanvas("Canvas", 0, nullptr);
  }
};

TEST_F(UiTweensTest, FadesMovesAndTypingReachTheirEndsOnTime) {
  GameObject* panel = CreateUiObject("Panel", canvas);
  auto* group = panel->AddComponent<CanvasGroup>();
  auto* image = CreateUiObject("Icon", panel)->AddComponent<Image>();
  auto* label = CreateUiObject("Label", panel)->AddComponent<Text>();
  auto* rect = panel->GetComponent<RectTransform>();
  group->SetAlpha(0);
  TweenFade(group, 1, 0.5f).SetEase(Ease::Linear);
  TweenFade(image, 0, 1.0f).SetEase(Ease::Linear);
  TweenAnchorPos(rect, {0, 300}, 1.0f).SetEase(Ease::Linear);
  // Ten characters in two seconds are 2.5 after half a second, and only whole characters are
  // shown, hence "lo".
  TweenType(label, "loading...", 2.0f).SetEase(Ease::Linear);
  Frames(30);  // half a second
  EXPECT_FLOAT_EQ(group->alpha, 1);
  // The margins here and below allow for about a frame of difference in when a tween starts.
  EXPECT_NEAR(image->alpha(), 0.5f, 0.02f);
  EXPECT_NEAR(rect->anchoredPosition.y, 150, 3);
  EXPECT_EQ(label->text, "lo");
  Frames(90);
  EXPECT_FLOAT_EQ(image->alpha(), 0);
  EXPECT_FLOAT_EQ(rect->anchoredPosition.y, 300);
  EXPECT_EQ(label->text, "loading...");
}

TEST_F(UiTweensTest, ATweenOfADestroyedComponentStopsTouchingIt) {
  GameObject* panel = CreateUiObject("Panel", canvas);
  auto* image = panel->AddComponent<Image>();
  auto tween = TweenFade(image, 0, 1.0f);
  Frames(10);
  // Only the component goes; the panel stays. Afterwards the pointer `image` must not be used, so
  // the test asks the panel instead.
  Destroy(image);
  Frames(60);  // the setter sees the component is gone; nothing dangles (ASan would tell)
  EXPECT_FALSE(panel->GetComponent<Image>());
  Destroy(panel);
  Frames(1);
  EXPECT_FALSE(tween->IsActive()) << "the tween died with its object";
}

}  // namespace
