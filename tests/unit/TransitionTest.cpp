// Scene changes through a colour: cover in half the duration, load, uncover in the other half.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "scenes/SceneTransition.h"
#include "scenes/Transition.h"

using namespace engine;
using namespace engine::ui;
using namespace pq;

namespace {

// Runs scene changes between two small scenes, each known by its marker object, and checks them
// frame by frame. The renderer set in SetUp records the active scene and the overlay's alpha for
// each drawn frame. The tests step a number of frames and look at the live state, then search the
// records for the frames on either side of the load, which a check between steps could miss.
// Frames count as sixtieths of a second, so 15 of them are 0.25 s.
class TransitionTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    E().scenes().Register("A", [] { GameObject::Create("AMarker"); });
    E().scenes().Register("B", [] { GameObject::Create("BMarker"); });
    E().scenes().LoadScene("A");
    // Stepped before the renderer is set, so this frame leaves no record.
    Frames(1);
    // What each drawn frame shows: the scene and the overlay's alpha (-1: no overlay).
    E().SetRenderer([this] { drawn.push_back({Scene(), Alpha()}); });
  }
  // The overlay's alpha in the last frame drawn with scene A.
  float LastAlphaIn(const std::string& scene) const {
    // -2 means that no frame was drawn with the scene, which keeps it apart from the -1 of a frame
    // without an overlay. The loop runs to the end, so the latest match wins.
    float a = -2;
    for (const auto& d : drawn)
      if (d.scene == scene) a = d.alpha;
    return a;
  }
  float FirstAlphaIn(const std::string& scene) const {
    for (const auto& d : drawn)
      if (d.scene == scene) return d.alpha;
    return -2;
  }
  float Alpha() const {
    // Looked up anew each time, because the overlay comes and goes with the change.
    GameObject* overlay = GameObject::Find("Overlay");
    return overlay ? overlay->GetComponent<Image>()->alpha() : -1;
  }
  std::string Scene() { return E().scenes().activeSceneName(); }

  struct Drawn {
    std::string scene;
    float alpha;
  };
  std::vector<Drawn> drawn;
};

TEST_F(TransitionTest, OneSecondCoversForHalfASecondLoadsThenUncovers) {
  Transition::LoadLevel("B", 1, Color::black());
  GameObject* canvas = GameObject::Find("TransitionCanvas");
  ASSERT_NE(canvas, nullptr);
  // A handle can still be asked whether the canvas is alive after it is destroyed, when the raw
  // pointer must not be used.
  auto canvasHandle = canvas->handle();
  EXPECT_GT(canvas->GetComponent<Canvas>()->sortingOrder, 100) << "drawn above the game's canvases";
  GameObject* overlay = GameObject::Find("Overlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(CanvasRectOf(*overlay), Canvas::ReferenceRect()) << "the overlay covers the screen";
  EXPECT_EQ(overlay->GetComponent<Image>()->color.r, 0);
  EXPECT_NE(GameObject::Find("Transition"), nullptr);

  // Half of the 0.5 s cover, so alpha should be about 0.5.
  Frames(15);  // 0.25 s
  EXPECT_NEAR(Alpha(), 0.5f, 0.1f);
  EXPECT_EQ(Scene(), "A");
  Frames(12);  // 0.45 s
  EXPECT_EQ(Scene(), "A");
  EXPECT_LT(Alpha(), 1);
  // 33 frames in all, just past the load at 0.5 s.
  Frames(6);  // 0.55 s
  EXPECT_EQ(Scene(), "B");
  EXPECT_EQ(LastAlphaIn("A"), 1) << "the old scene's last frame was covered";
  EXPECT_GT(FirstAlphaIn("B"), 0.9f) << "the new scene's first frame is still covered";
  EXPECT_NE(GameObject::Find("BMarker"), nullptr);
  EXPECT_EQ(GameObject::Find("AMarker"), nullptr);
  EXPECT_TRUE(canvasHandle.alive()) << "the overlay survives the load";

  Frames(12);  // 0.75 s
  EXPECT_NEAR(Alpha(), 0.5f, 0.15f);
  // 66 frames in all, 0.1 s past the end of the change.
  Frames(21);  // 1.1 s
  EXPECT_FALSE(canvasHandle.alive()) << "everything of the change is gone once uncovered";
  EXPECT_EQ(GameObject::Find("Transition"), nullptr);
}

TEST_F(TransitionTest, ZeroDurationCoversLoadsAndUncoversWithinAFewFrames) {
  Transition::LoadLevel("B", 0, Color::black());
  // Taken right after the start, since the whole change is over within the next four frames.
  auto canvas = Transition::canvasObject;
  Frames(4);
  EXPECT_EQ(Scene(), "B");
  EXPECT_EQ(LastAlphaIn("A"), 1) << "the overlay was opaque before the load";
  EXPECT_FALSE(canvas.alive());
  // The -1 that Alpha() gives when it finds no overlay.
  EXPECT_LT(drawn.back().alpha, 0) << "and gone after it";
}

TEST_F(TransitionTest, SceneTransitionUsesItsSettingsAndUnknownScenesStayPut) {
  auto* st = GameObject::Create("Button")->AddComponent<SceneTransition>();
  EXPECT_EQ(st->scene, "<Insert scene name>");
  EXPECT_EQ(st->duration, 1);
  EXPECT_EQ(st->color, Color::black());
  st->PerformTransition();
  auto canvas = Transition::canvasObject;
  // About 1.17 s, longer than the default duration of 1 s, so the uncovering has ended too.
  Frames(70);
  EXPECT_EQ(Scene(), "A") << "no such scene: nothing is loaded";
  EXPECT_FALSE(canvas.alive()) << "and the screen is uncovered again";
  EXPECT_EQ(errors.size(), 1u);

  st = GameObject::Create("Button")->AddComponent<SceneTransition>();
  st->scene = "B";
  // Covering takes 0.1 s, or 6 frames, so the 9 frames below end after the load.
  st->duration = 0.2f;
  st->color = {1, 1, 1, 1};
  st->PerformTransition();
  // Red is 1 in white and 0 in the default black, so this shows that the component's own colour
  // was used.
  EXPECT_EQ(GameObject::Find("Overlay")->GetComponent<Image>()->color.r, 1) << "the fade colour";
  Frames(9);
  EXPECT_EQ(Scene(), "B");
}

}  // namespace
