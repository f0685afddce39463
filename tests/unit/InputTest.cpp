/*
 * Drives the engine's pointer input, camera mapping, point tests and canvas rectangles through
 * small scenes built anew for each test. A pointer position starts in canvas units on a 1080 by
 * 1920 canvas, a camera turns it into a world point, and the point test looks for colliders there.
 * The fixture supplies one shared sprite and helpers for cameras and blocks, while a probe
 * component records what game code sees on each frame. Later tests join these parts, sending taps
 * through the UI and the world together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "EngineTestSupport.h"
#include "engine/AutomationDriver.h"
#include "engine/BoxCollider2D.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

namespace {

// What the board does: on the frame the primary pointer goes down, test the world under it.
class BoardProbe : public Component {
 public:
  // One line per Update, oldest first, so a test can check the exact sequence of frames.
  std::vector<std::string> log;

 protected:
  void Update(const Time&) override {
    Input& in = Engine::current().input();
    // A leading "-" marks a frame without a fresh press. The hit test runs on the press frame
    // only, so a held pointer adds no "hit:" part.
    std::string line = std::string(in.GetPointerDown() ? "down" : "-") + (in.GetPointer() ? " held" : "") +
                       (in.GetPointerUp() ? " up" : "");
    if (in.GetPointerDown()) {
      GameObject* hit = in.HitTestWorld(in.pointerPosition());
      line += " hit:" + (hit ? hit->name : std::string("none"));
    }
    log.push_back(line);
  }
};

class InputTest : public pqtest::EngineTest {
 protected:
  // The sprite must exist before the first Block call, since blocks share this one pointer.
  void SetUp() override {
    EngineTest::SetUp();
    sprite = std::make_shared<Sprite>();
    sprite->name = "Blocks/Red";
    sprite->width = sprite->height = 100;
    sprite->pixelsPerUnit = 100;  // one world unit square
  }
  Camera* MakeCamera(Vec3 at, float size, const std::string& tag = "MainCamera") {
    GameObject* g = GameObject::Create("Main Camera");
    g->tag = tag;
    g->transform.localPosition = at;
    auto* cam = g->AddComponent<Camera>();
    cam->orthographicSize = size;
    return cam;
  }
  // The collider gets no size here, so it takes the sprite's: a block at x = 1 covers 0.5 to 1.5.
  GameObject* Block(const std::string& name, Vec2 at, int order) {
    GameObject* g = GameObject::Create(name);
    g->tag = "Block";
    g->transform.localPosition = {at.x, at.y, 0};
    auto* sr = g->AddComponent<SpriteRenderer>();
    sr->sprite = sprite;
    sr->sortingOrder = order;
    g->AddComponent<BoxCollider2D>();
    return g;
  }
  // A miss becomes an empty string, which lets the tests compare names without a null check.
  static std::string NameAt(Vec2 world) {
    GameObject* g = Physics2D::OverlapPoint(world);
    return g ? g->name : "";
  }
  std::shared_ptr<Sprite> sprite;
};

TEST_F(InputTest, CameraMapsCanvasToWorldAndBack) {
  // Size 5 is half the visible height. With aspect 0.5625 the half width is 2.8125, so canvas (0,
  // 0) maps to world (0.1875, -7), the lower left.
  Camera* cam = MakeCamera({3, -2, -10}, 5);
  EXPECT_FLOAT_EQ(cam->aspect(), 1080.0f / 1920.0f);
  Vec3 centre = cam->ScreenToWorldPoint({540, 960});
  EXPECT_FLOAT_EQ(centre.x, 3);
  EXPECT_FLOAT_EQ(centre.y, -2);
  EXPECT_FLOAT_EQ(centre.z, 0);
  Vec3 corner = cam->ScreenToWorldPoint({0, 0});
  EXPECT_FLOAT_EQ(corner.x, 3 - 5 * 1080.0f / 1920.0f);
  EXPECT_FLOAT_EQ(corner.y, -7);
  Vec2 vp = cam->WorldToViewportPoint({3, 3, 0});
  EXPECT_FLOAT_EQ(vp.x, 0.5f);
  EXPECT_FLOAT_EQ(vp.y, 1);

  // The last point lies outside the canvas: the mapping must extend past the edges, not clamp.
  for (Vec2 p : {Vec2{0, 0}, Vec2{1080, 1920}, Vec2{123.5f, 1700}, Vec2{-50, 2500}}) {
    Vec2 back = cam->WorldToScreenPoint(cam->ScreenToWorldPoint(p));
    EXPECT_NEAR(back.x, p.x, 1e-2);
    EXPECT_NEAR(back.y, p.y, 1e-2);
  }
  for (Vec3 w : {Vec3{0, 0, 0}, Vec3{-4.25f, 9, 0}}) {
    Vec3 back = cam->ViewportToWorldPoint(cam->WorldToViewportPoint(w));
    EXPECT_NEAR(back.x, w.x, 1e-4);
    EXPECT_NEAR(back.y, w.y, 1e-4);
  }

  cam->orthographicSize = 0;  // a 1 × 1 board gives a zero size
  // The point is 0.5 off centre in x and level in y, so plain division by the zero size would give
  // infinity and NaN.
  Vec2 degenerate = cam->WorldToViewportPoint({3.5f, -2, 0});
  EXPECT_TRUE(std::isfinite(degenerate.x) && std::isfinite(degenerate.y));
}

TEST_F(InputTest, MainCameraPrefersTheTaggedActiveOne) {
  Camera* plain = MakeCamera({0, 0, 0}, 5, "Untagged");
  EXPECT_EQ(Camera::main(), plain) << "the first camera when none is tagged";
  Camera* tagged = MakeCamera({0, 0, 0}, 5);
  EXPECT_EQ(Camera::main(), tagged);
  tagged->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), plain);
  plain->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(InputTest, PointTestPicksTheHighestSortingOrderThenTreeOrder) {
  // High covers x from -0.2 to 0.8 and Low from -0.5 to 0.5, so 0.2 lies in both and -0.4 in Low
  // alone.
  GameObject* high = Block("High", {0.3f, 0}, 3);
  Block("Low", {0, 0}, 1);
  EXPECT_EQ(NameAt({0.2f, 0}), "High") << "order beats tree order";
  EXPECT_EQ(NameAt({-0.4f, 0}), "Low");
  EXPECT_EQ(NameAt({2, 0}), "");

  Block("SameAsHigh", {0.3f, 0.2f}, 3);
  EXPECT_EQ(NameAt({0.3f, 0.1f}), "SameAsHigh") << "equal orders: the later one in tree order";
  auto all = Physics2D::OverlapPointAll({0.2f, 0.1f});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]->name, "Low");

  GameObject::Find("SameAsHigh")->SetActive(false);
  high->GetComponent<BoxCollider2D>()->SetEnabled(false);
  EXPECT_EQ(NameAt({0.2f, 0}), "Low") << "inactive object and disabled collider are skipped";
  // Enabled again so that the pending destruction alone can explain the next miss; no frame runs
  // in between.
  high->GetComponent<BoxCollider2D>()->SetEnabled(true);
  Destroy(high);
  EXPECT_EQ(NameAt({0.2f, 0}), "Low") << "an object being destroyed is skipped";
}

TEST_F(InputTest, PointTestFollowsRotationScaleAndExplicitSize) {
  GameObject* turned = Block("Turned", {0, 0}, 0);
  // At 45 degrees a point is inside when |x| + |y| is at most 0.707: 0.65 passes, 0.45 + 0.45 =
  // 0.9 does not.
  turned->transform.localEulerAngles = {0, 0, 45};
  EXPECT_EQ(NameAt({0.65f, 0}), "Turned") << "a diamond reaches 0.707 along the axes";
  EXPECT_EQ(NameAt({0.45f, 0.45f}), "") << "but not its old corners";

  GameObject* big = Block("Big", {10, 0}, 0);
  big->transform.localScale = {2, 2, 1};
  EXPECT_EQ(NameAt({10.9f, 0.9f}), "Big");
  auto* box = big->GetComponent<BoxCollider2D>();
  // Scale 2 makes the box 1 unit wide and moves its centre to 10 + 0.5 * 2 = 11, so it covers x
  // from 10.5 to 11.5.
  box->size = {0.5f, 0.5f};
  box->offset = {0.5f, 0};
  EXPECT_EQ(NameAt({10.4f, 0}), "") << "explicit size replaces the sprite's";
  EXPECT_EQ(NameAt({11.2f, 0}), "Big") << "centred at the offset, scaled with the object";
  EXPECT_FLOAT_EQ(big->GetComponent<SpriteRenderer>()->bounds().width, 2);
}

TEST_F(InputTest, BoardSeesTheDownFrameAndTheWorldUnderTheUiOverlay) {
  MakeCamera({0, 0, -10}, 5);
  Block("Cell", {1, 0}, 2);
  // A full-screen button over everything: it does not hide the board from the point test.
  GameObject* canvas = ui::CreateCanvas("Canvas");
  GameObject* cover = ui::CreateUiObject("Cover", canvas);
  ui::RectOf(cover)->Stretch();
  cover->AddComponent<ui::Image>();
  int coverClicks = 0;
  cover->AddComponent<ui::Button>()->onClick.AddListener([&] { ++coverClicks; });
  auto* probe = GameObject::Create("Board")->AddComponent<BoardProbe>();
  Frames(1);
  // Drops the lines of the warm-up frame, leaving just those of the tap.
  probe->log.clear();

  // One world unit is 1920 / 10 = 192 canvas units; the cell's centre is at (732, 960).
  AutomationDriver::TapAt(E(), 732, 960);
  Frames(1);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down held hit:Cell", "- up", "-"}));
  EXPECT_EQ(coverClicks, 1) << "the UI got its click as well";
  EXPECT_EQ(E().input().HitTestUI({732, 960})->name, "Cover");
  EXPECT_EQ(E().input().pointerPosition(), (Vec2{732, 960}));

  // No release is queued, so the pointer stays held. Canvas (100, 100) is about (-2.29, -4.48) in
  // the world, well away from the cell.
  E().input().QueuePointer(PointerPhase::Down, {100, 100});
  Frames(1);
  EXPECT_EQ(probe->log.back(), "down held hit:none");
  Frames(2);
  EXPECT_EQ(probe->log.back(), "- held") << "still held until released";
}

TEST_F(InputTest, CanvasRectOfUiAndWorldObjects) {
  MakeCamera({0, 0, -10}, 5);
  GameObject* cell = Block("Cell", {1, 0}, 0);
  // The cell's lower left corner (0.5, -0.5) maps to 540 + 96 = 636 and 960 - 96 = 864.
  auto world = CanvasRectOf(*cell);
  ASSERT_TRUE(world.has_value());
  EXPECT_NEAR(world->x, 636, 1e-2);
  EXPECT_NEAR(world->y, 864, 1e-2);
  EXPECT_NEAR(world->width, 192, 1e-2);
  EXPECT_NEAR(world->height, 192, 1e-2);

  GameObject* canvas = ui::CreateCanvas("Canvas");
  GameObject* panel = ui::CreateUiObject("Panel", canvas);
  // An untouched panel is 100 by 100 about the canvas centre: 540 - 50 = 490 and 960 - 50 = 910.
  auto ui = CanvasRectOf(*panel);
  ASSERT_TRUE(ui.has_value());
  EXPECT_EQ(*ui, (Rect{490, 910, 100, 100}));

  EXPECT_FALSE(CanvasRectOf(*GameObject::Create("Empty")).has_value());
  EXPECT_FALSE(CanvasRectOf(*ui::CreateUiObject("OffCanvas")).has_value()) << "a rect with no canvas shows nowhere";

  // The automation driver taps a world object through the real hit test.
  AutomationDriver driver(E());
  auto answer = driver.Handle(R"({"cmd":"tap","name":"Cell"})");
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["hit"], "Cell");
}

}  // namespace
