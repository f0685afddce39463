// Drawing less must not change the picture: frames drawn with the layer cache (hidden
// operations skipped, changed regions repainted, sliced images drawn once) equal, pixel for
// pixel, frames drawn operation by operation while the scene under a popup's dim layer changes; what
// an opaque full-canvas element covers is skipped and nothing else is; plain colours drawn
// unscaled give the pixels of the small white texture stretched.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SdlTestSupport.h"
#include "UiTestSupport.h"
#include "engine/Camera.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;
using pqtest::Box;

constexpr const char* kGradient =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1080\" height=\"1920\"><defs><linearGradient id=\"g\" "
    "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#f0c020\"/><stop offset=\"1\" "
    "stop-color=\"#2040d0\"/></linearGradient></defs><rect width=\"1080\" height=\"1920\" fill=\"url(#g)\"/></svg>";
constexpr const char* kRound =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><circle cx=\"50\" cy=\"50\" r=\"46\" "
    "fill=\"#e04040\" stroke=\"#ffffff\" stroke-width=\"6\"/></svg>";

// The first pixel where the colours of two drawings differ, or success. The output's alpha is
// not compared: the window shows none, and a multiplied dim layer keeps the alpha beneath it
// where blending black would round it up by one.
::testing::AssertionResult SamePixels(SDL_Surface* a, SDL_Surface* b) {
  if (!a || !b || a->w != b->w || a->h != b->h) return ::testing::AssertionFailure() << "not the same size";
  for (int y = 0; y < a->h; ++y) {
    auto* ra = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) + y * a->pitch);
    auto* rb = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(b->pixels) + y * b->pitch);
    for (int x = 0; x < a->w; ++x)
      if ((ra[x] & 0xffffff) != (rb[x] & 0xffffff))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << std::hex << ra[x] << " against " << rb[x];
  }
  return ::testing::AssertionSuccess();
}

class SdlLayerCache : public pqtest::SdlFrameTest {
 protected:
  void SetUp() override {
    SdlFrameTest::SetUp();
    plain_ = std::make_unique<sdl::OffscreenRenderer>(*fonts_);
    GameObject* cam = GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>()->orthographicSize = 9.6f;  // one world unit is 100 canvas units
  }
  void TearDown() override {
    plain_.reset();
    SdlFrameTest::TearDown();
  }
  // Draws the current frame with the cache and without it; both must give the same pixels.
  ::testing::AssertionResult DrawBoth(int w = 540, int h = 960) {
    std::string error;
    // The reference's renderer is made at its first drawing of a size.
    if (!plain_->surface() || plain_->surface()->w != w || plain_->surface()->h != h)
      if (!plain_->Render(w, h, error)) return ::testing::AssertionFailure() << error;
    plain_->frame()->drawLess = false;
    if (!offscreen_->Render(w, h, error) || !plain_->Render(w, h, error)) return ::testing::AssertionFailure() << error;
    return SamePixels(offscreen_->surface(), plain_->surface());
  }
  const sdl::FrameRenderer::Stats& Cached() const { return offscreen_->frame()->stats(); }

  SpriteRenderer* WorldSprite(std::shared_ptr<Sprite> sprite, Vec3 at, int order) {
    GameObject* g = GameObject::Create(sprite->name);
    g->transform.localPosition = at;
    auto* sr = g->AddComponent<SpriteRenderer>();
    sr->sprite = std::move(sprite);
    sr->sortingOrder = order;
    return sr;
  }
  ui::Image* Plain(GameObject* parent, Rect r, Color c) {
    auto* img = Box("Plain", parent, r)->AddComponent<ui::Image>();
    img->color = c;
    return img;
  }

  pqtest::TempDir dir{"layer-cache"};
  std::unique_ptr<sdl::OffscreenRenderer> plain_;
};

TEST_F(SdlLayerCache, CachedFramesEqualFramesDrawnWhole) {
  auto round = pqtest::SvgSprite(dir, "Round", kRound, 100, 100);
  // The camera's colour beneath: the background is drawn unscaled, so regions can be cut.
  Camera::main()->backgroundColor = {0.3f, 0.5f, 0.4f, 1};
  // A small bitmap stretched under the blocks: a region must not cut it, as SDL would sample
  // a cut stretch differently.
  auto tiles = std::make_shared<Sprite>();
  tiles->name = "Tiles";
  tiles->pixelWidth = tiles->pixelHeight = 4;
  for (int i = 0; i < 16; ++i)
    tiles->rgba.insert(tiles->rgba.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 13),
                                           static_cast<uint8_t>(i % 3 * 100), 255});
  tiles->width = tiles->height = 330;
  WorldSprite(tiles, {-0.77f, -0.41f, 0}, 0);
  std::vector<SpriteRenderer*> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(WorldSprite(round, {i - 2.5f, -1.0f + i % 2, 0}, 10));
  GameObject* canvas = ui::CreateCanvas("Canvas");
  auto* label = Box("Label", canvas, {100, 1500, 880, 120})->AddComponent<ui::Text>();
  label->text = "Moves 23";
  label->fontSize = 64;
  label->color = Color::white();
  // A popup above: a dim layer reaching past the canvas, as the game's does, a panel, a text.
  GameObject* popup = ui::CreateCanvas("Popup", 10);
  ui::Image* dim = Plain(popup, {-100, -100, 1280, 2120}, {0, 0, 0, 0.6f});
  GameObject* panel = Box("Panel", popup, {190, 560, 700, 800});
  panel->AddComponent<ui::Image>()->color = {0.95f, 0.9f, 0.8f, 1};
  auto* title = Box("Title", panel, {40, 600, 620, 120})->AddComponent<ui::Text>();
  title->text = "Well done!";
  title->fontSize = 72;
  title->color = Color::black();
  auto* badge = Box("Badge", panel, {300, 300, 100, 100})->AddComponent<ui::Image>();
  badge->sprite = round;
  // A sliced frame with soft, rounded corners, at a fractional place: drawn once as a picture.
  auto frameArt = pqtest::SvgSprite(dir, "Frame", kRound, 100, 100);
  for (float& b : frameArt->border) b = 30;
  auto* frame = Box("Frame", panel, {50.3f, 100.6f, 600.5f, 170.2f})->AddComponent<ui::Image>();
  frame->sprite = frameArt;
  frame->type = ui::Image::Type::Sliced;
  frame->color = {1, 1, 1, 0.8f};

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  std::vector<Step> steps{
      {"nothing changes", [] {}},
      {"a block under the dim layer moves", [&] { blocks[2]->gameObject()->transform.localPosition.y += 0.37f; }},
      {"a block is tinted",
       [&] {
         blocks[4]->color = {1, 1, 1, 0.5f};
       }},
      {"the text under the dim layer changes", [&] { label->text = "Moves 22"; }},
      {"the dim layer fades", [&] { dim->color.a = 0.3f; }},
      {"the badge on the panel turns", [&] { badge->gameObject()->transform.localEulerAngles.z = 30; }},
      {"the sliced frame moves a fraction and grows",
       [&] {
         auto* rt = ui::RectOf(frame->gameObject());
         rt->anchoredPosition.x += 0.45f;
         rt->sizeDelta.y += 31.3f;
       }},
      {"the sliced frame turns", [&] { frame->gameObject()->transform.localEulerAngles.z = 5; }},
      {"a block goes", [&] { Destroy(blocks[0]->gameObject()); }},
      {"the popup goes", [&] { popup->SetActive(false); }},
  };
  bool servedFromCache = false, repaintedRegions = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    for (int frame = 0; frame < 3; ++frame) {
      E().Step(1.0 / 60);
      ASSERT_TRUE(DrawBoth()) << "frame " << frame;
      if (Cached().fromCache > 0) servedFromCache = true;
      if (offscreen_->frame()->layers().stats().regions > 0) repaintedRegions = true;
    }
    EXPECT_GT(Cached().fromCache, 0) << "a still scene comes from the cached picture";
  }
  EXPECT_TRUE(servedFromCache);
  EXPECT_TRUE(repaintedRegions) << "small changes repaint regions, not the whole picture";
  EXPECT_GE(offscreen_->frame()->cachedSlicedImages(), 2u) << "the frame, drawn once at each of its sizes";
  // Another output size: the picture is made anew at it.
  ASSERT_TRUE(DrawBoth(720, 1280));
  ASSERT_TRUE(DrawBoth(720, 1280));
  EXPECT_GT(Cached().fromCache, 0);
}

TEST_F(SdlLayerCache, OnlyWhatAnOpaqueFullCanvasElementCoversIsSkipped) {
  auto round = pqtest::SvgSprite(dir, "Round", kRound, 100, 100);
  for (int i = 0; i < 4; ++i) WorldSprite(round, {i - 1.5f, 0, 0}, 0);
  GameObject* canvas = ui::CreateCanvas("Canvas");
  Plain(canvas, {100, 100, 300, 300}, {0, 1, 0, 1});
  GameObject* top = ui::CreateCanvas("Top", 5);
  struct Case {
    const char* what;
    Rect rect;
    Color color;
    float turn;
    bool hides;
  };
  for (const Case& c : {Case{"opaque over the whole canvas", {0, 0, 1080, 1920}, {0.2f, 0.3f, 0.4f, 1}, 0, true},
                        Case{"opaque and larger than the canvas", {-50, -50, 1180, 2020}, {1, 1, 1, 1}, 0, true},
                        Case{"translucent", {0, 0, 1080, 1920}, {0.2f, 0.3f, 0.4f, 0.99f}, 0, false},
                        Case{"short of the top edge", {0, 0, 1080, 1900}, {0.2f, 0.3f, 0.4f, 1}, 0, false},
                        Case{"turned", {-50, -50, 1180, 2020}, {0.2f, 0.3f, 0.4f, 1}, 10, false}}) {
    SCOPED_TRACE(c.what);
    ui::Image* cover = Plain(top, c.rect, c.color);
    cover->gameObject()->transform.localEulerAngles.z = c.turn;
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(DrawBoth());
    // The background fill, four sprites and the green square lie beneath the cover.
    if (c.hides)
      EXPECT_EQ(Cached().hidden, 6);
    else
      EXPECT_EQ(Cached().hidden, 0);
    Destroy(cover->gameObject());
    E().Step(1.0 / 60);
  }
}

// Plain colours were drawn by stretching a small white texture over their rectangle, as the
// reference renderer still does; the unscaled drawing (and the multiplying grey for black) must
// give the same pixels, at whole and fractional positions, clipped or not, down to rectangles
// narrower than a pixel.
TEST_F(SdlLayerCache, PlainColoursGiveThePixelsOfTheStretchedWhiteTexture) {
  WorldSprite(pqtest::SvgSprite(dir, "Background", kGradient, 1080, 1920), {0, 0, 0}, 0);
  GameObject* canvas = ui::CreateCanvas("Canvas");
  GameObject* mask = Box("Mask", canvas, {500, 300, 333.3f, 611.1f});
  mask->AddComponent<ui::RectMask2D>();
  struct Case {
    Rect rect;
    Color color;
    GameObject* parent;
  };
  for (const Case& c :
       {Case{{-100, -100, 1280, 2120}, {0, 0, 0, 0.6f}, canvas},
        Case{{33.3f, 1200.7f, 401.9f, 77.7f}, {1, 0, 0, 1}, canvas},
        Case{{700.5f, 1500.25f, 250, 250}, {0.2f, 0.4f, 1, 0.45f}, canvas},
        Case{{-20, 60.5f, 900, 100}, {0, 0, 0, 0.25f}, mask}, Case{{100.1f, 100.1f, 0.3f, 0.3f}, {1, 1, 1, 1}, canvas},
        Case{{300.2f, 150.6f, 3.3f, 2.7f}, {0, 0, 0, 0.9f}, canvas}})
    Plain(c.parent, c.rect, c.color);
  for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}, std::pair{777, 1111}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    ASSERT_TRUE(DrawBoth(w, h));
  }
}

}  // namespace
