// Sprite textures: vector art rasterised per drawn size, run-time pixels and encoded bytes
// (PNG, JPEG, GIF), animated GIF frames, and pictures that cannot be read.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "SdlTestSupport.h"
#include "UiTestSupport.h"
#include "engine/sdl/TextureCache.h"
#include "engine/ui/AnimatedImage.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace {

using namespace engine;
using pqtest::IsRgb;

// The circle touches all four sides of its 30 x 30 box, so the middle is opaque orange (255, 128,
// 0) and the corners stay transparent. Tests sample both.
const char* kDisc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="30">)"
                    R"(<circle cx="15" cy="15" r="15" fill="#ff8000"/></svg>)";

// A GIF of solid-colour frames, written without compression: with 8-bit codes and a clear
// code before the table would grow, every pixel is its own code.
std::vector<uint8_t> SolidGif(int w, int h, const std::vector<uint32_t>& rgbFrames, int delayCs) {
  // Frame f is filled with colour index f, so the list must stay below 128 frames: codes 128 and
  // 129 are taken by clear and end.
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  // GIF stores 16-bit numbers low byte first.
  auto u16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  u16(w);
  u16(h);
  // In 0xF6 the top bit announces the table and the low three bits, 6, give its size as 2^(6+1) =
  // 128. Exactly that many entries must follow, so colours beyond the list are filled with black.
  out.insert(out.end(), {0xF6, 0, 0});  // global colour table of 128 entries
  for (int i = 0; i < 128; ++i) {
    uint32_t c = i < static_cast<int>(rgbFrames.size()) ? rgbFrames[static_cast<size_t>(i)] : 0;
    out.insert(out.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  }
  out.insert(out.end(), {0x21, 0xFF, 0x0B});  // loop for ever
  for (char c : std::string("NETSCAPE2.0")) out.push_back(static_cast<uint8_t>(c));
  // A block of 3 bytes: the identifier 1 and a 16-bit repeat count of 0, which means without end.
  // The last 0 closes the extension.
  out.insert(out.end(), {3, 1, 0, 0, 0});
  for (size_t f = 0; f < rgbFrames.size(); ++f) {
    // The graphic control block holds 4 bytes: flags that leave the frame in place, the delay in
    // hundredths of a second, and an unused transparent index. After its closing 0, 0x2C starts
    // the image descriptor.
    out.insert(out.end(), {0x21, 0xF9, 4, 0x04});
    u16(delayCs);
    out.insert(out.end(), {0, 0, 0x2C});
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    // No colour table of its own, so the frame uses the global one; rows are not interlaced.
    out.push_back(0);
    out.push_back(7);  // minimum code size: codes of 8 bits, clear 128, end 129
    std::vector<uint8_t> codes;
    for (int i = 0; i < w * h; ++i) {
      // After a clear the decoder's table starts at 130 and gains an entry with nearly every code.
      // A hundred pixels bring it to about 229, short of the 256 where codes would widen to 9 bits
      // and no longer fit one byte each.
      if (i % 100 == 0) codes.push_back(128);
      codes.push_back(static_cast<uint8_t>(f));
    }
    codes.push_back(129);
    // The length of a sub-block is a single byte, so the data is cut into pieces of at most 255.
    // An 8 x 8 frame needs 1 + 64 + 1 = 66 codes and fits in one; the empty block afterwards ends
    // the frame's data.
    for (size_t i = 0; i < codes.size(); i += 255) {
      size_t n = std::min<size_t>(255, codes.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), codes.begin() + static_cast<long>(i), codes.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
  }
  out.push_back(0x3B);
  return out;
}

// Encoded bytes of a solid-colour picture, written by SDL_image.
std::vector<uint8_t> Encoded(const pqtest::TempDir& dir, bool jpeg, uint32_t rgb) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  // The colour comes without alpha; the upper byte makes the picture opaque.
  SDL_FillRect(s, nullptr, 0xff000000 | rgb);
  std::string path = (dir / (jpeg ? "p.jpg" : "p.png")).string();
  // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(jpeg ? IMG_SaveJPG(s, path.c_str(), 95) : IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SdlImage : public pqtest::SdlFrameTest {
 protected:
  // The canvas is made at the first call and shared by the later ones, so their images are
  // siblings. The rectangle is in canvas units.
  ui::Image* Show(std::shared_ptr<Sprite> sprite, Rect r) {
    if (!canvas) canvas = ui::CreateCanvas("Canvas");
    auto* img = pqtest::Box("Img", canvas, r)->AddComponent<ui::Image>();
    img->sprite = std::move(sprite);
    return img;
  }
  GameObject* canvas = nullptr;
};

TEST_F(SdlImage, VectorArtIsRasterisedPerDrawnSize) {
  pqtest::TempDir dir("svg");
  auto disc = pqtest::SvgSprite(dir, "Disc", kDisc, 30, 30);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(renderer, nullptr);
  {
    // The cache lives in its own block so that its textures are gone before the renderer that made
    // them.
    sdl::TextureCache cache(renderer);
    auto size = [](SDL_Texture* t) {
      int w = 0, h = 0;
      SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
      return std::make_pair(w, h);
    };
    cache.BeginFrame();
    SDL_Texture* small = cache.Get(disc, 50, 50);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(size(small), std::make_pair(50, 50)) << "rasterised at the drawn size, not the file's";
    EXPECT_EQ(cache.Get(disc, 50, 50), small);
    EXPECT_EQ(cache.rasterCount(*disc), 1u);
    // A size that changes every frame (a scale tween) reuses what is there...
    for (int f = 0; f < 5; ++f) {
      // The drawn sizes run 60, 70, 80, 90, 100: none lasts two frames, so none earns a raster and
      // the 50-pixel one is stretched.
      cache.BeginFrame();
      EXPECT_EQ(cache.Get(disc, 60 + f * 10, 60 + f * 10), small);
      cache.EndFrame();
    }
    EXPECT_EQ(cache.rasterCount(*disc), 1u);
    // ...and a size that stays gets its own raster on its third frame.
    SDL_Texture* big = nullptr;
    for (int f = 0; f < 3; ++f) {
      cache.BeginFrame();
      big = cache.Get(disc, 200, 200);
      cache.EndFrame();
    }
    EXPECT_EQ(size(big), std::make_pair(200, 200));
    EXPECT_EQ(cache.rasterCount(*disc), 2u) << "two sizes, two cache entries";
    // A stretched drawing gets a raster that covers it in both directions.
    cache.exactSizes = true;
    auto wide = size(cache.Get(disc, 120, 40));
    EXPECT_GE(wide.first, 120);
    EXPECT_GE(wide.second, 40);
    EXPECT_EQ(cache.rasterCount(*disc), 3u);
    // Unused rasters, and those of sprites nobody holds, are freed.
    cache.keepFrames = 2;
    // Four frames use the 50-pixel raster alone, so the 200-pixel and the wide one go unused for
    // longer than keepFrames and are dropped.
    for (int f = 0; f < 4; ++f) {
      cache.BeginFrame();
      cache.Get(disc, 50, 50);
      cache.EndFrame();
    }
    EXPECT_EQ(cache.rasterCount(*disc), 1u);
    const Sprite* raw = disc.get();
    // Gives up the test's hold on the sprite. The cache is not told; it notices in the next frame.
    disc.reset();
    cache.BeginFrame();
    cache.EndFrame();
    EXPECT_EQ(cache.rasterCount(*raw), 0u);
    EXPECT_EQ(cache.rasterCount(), 0u);
  }
  // The renderer draws into the surface, so it has to go first.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

TEST_F(SdlImage, TwoImagesOfOneSvgAtTwoSizesDrawCrisplyFromTwoRasters) {
  pqtest::TempDir dir("svg2");
  auto disc = pqtest::SvgSprite(dir, "Disc", kDisc, 30, 30);
  Show(disc, {100, 100, 100, 100});
  Show(disc, {400, 400, 400, 400});
  // At 1080 x 1920 one canvas unit is one pixel, so the images need rasters of 100 and 400 pixels.
  Draw(1080, 1920);
  EXPECT_EQ(offscreen_->frame()->textures().rasterCount(*disc), 2u);
  EXPECT_TRUE(IsRgb(At(150, 150), 255, 128, 0));
  EXPECT_TRUE(IsRgb(At(600, 600), 255, 128, 0));
  // The point lies 195 units from the disc's centre along both axes, about 276 away, well outside
  // the radius of 200.
  EXPECT_TRUE(IsRgb(At(405, 405), 0, 0, 0)) << "the disc's corner is transparent";
}

TEST_F(SdlImage, RunTimePixelsAndEncodedPicturesAreDecoded) {
  pqtest::TempDir dir("bytes");
  auto rgba = std::make_shared<Sprite>();
  rgba->name = "Pixels";
  rgba->pixelWidth = 2;
  rgba->pixelHeight = 1;
  // Four bytes a pixel in the order red, green, blue, alpha: 2 x 1 pixels take 8 bytes.
  rgba->rgba = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
  auto png = std::make_shared<Sprite>();
  png->name = "Png";
  png->encoded = Encoded(dir, false, 0x00ff00);
  auto jpeg = std::make_shared<Sprite>();
  jpeg->name = "Jpeg";
  jpeg->encoded = Encoded(dir, true, 0xffff00);
  auto gif = std::make_shared<Sprite>();
  gif->name = "Gif";
  gif->encoded = SolidGif(8, 8, {0x00ffff, 0xff00ff}, 10);
  auto file = std::make_shared<Sprite>();
  file->name = "GifFile";
  // The same GIF bytes again, this time read from a file.
  file->file = pqtest::WriteFile(dir / "f.gif", std::string(gif->encoded.begin(), gif->encoded.end())).string();
  Show(rgba, {0, 0, 200, 100});
  Show(png, {300, 0, 100, 100});
  Show(jpeg, {500, 0, 100, 100});
  Show(gif, {700, 0, 100, 100});
  Show(file, {900, 0, 100, 100});
  Draw();
  // Both samples keep clear of the middle at x = 100, where stretching two pixels may blend them.
  EXPECT_TRUE(IsRgb(At(40, 50), 255, 0, 0));
  EXPECT_TRUE(IsRgb(At(160, 50), 0, 0, 255));
  EXPECT_TRUE(IsRgb(At(350, 50), 0, 255, 0));
  // JPEG loses a little colour, hence the tolerance of 8.
  EXPECT_TRUE(IsRgb(At(550, 50), 255, 255, 0, 8));
  EXPECT_TRUE(IsRgb(At(750, 50), 0, 255, 255)) << "a GIF shows its first frame";
  EXPECT_TRUE(IsRgb(At(950, 50), 0, 255, 255));
}

TEST_F(SdlImage, AnimatedImagePlaysTheGifFrames) {
  auto gif = std::make_shared<Sprite>();
  gif->name = "Gift";
  gif->encoded = SolidGif(8, 8, {0xff0000, 0x0000ff}, 10);  // a tenth of a second each
  canvas = ui::CreateCanvas("Canvas");
  auto* anim = pqtest::Box("Gift", canvas, {400, 800, 200, 200})->AddComponent<ui::AnimatedImage>();
  anim->sprite = gif;
  // Restarts the animation first, so the seconds count from its beginning and not from the
  // previous call. With two frames of 0.1 s a looping 0.25 s comes round to 0.05 s, the red frame.
  auto frameAfter = [&](double seconds) {
    anim->Restart();
    E().Advance(seconds);
    Draw();
    return At(500, 900);
  };
  EXPECT_TRUE(IsRgb(frameAfter(0.05), 255, 0, 0));
  EXPECT_TRUE(IsRgb(frameAfter(0.15), 0, 0, 255));
  EXPECT_TRUE(IsRgb(frameAfter(0.25), 255, 0, 0)) << "it loops";
  anim->loop = false;
  EXPECT_TRUE(IsRgb(frameAfter(0.35), 0, 0, 255)) << "else it stays on the last frame";
  anim->playing = false;
  anim->Restart();
  // A running clock would reach the blue frame at 0.15 s, so red shows that it stands.
  E().Advance(0.15);
  Draw();
  EXPECT_TRUE(IsRgb(At(500, 900), 255, 0, 0)) << "stopped: the clock stands";
  // A plain Image of the same GIF shows the first frame only.
  anim->playing = true;
  auto* still = pqtest::Box("Still", canvas, {0, 0, 100, 100})->AddComponent<ui::Image>();
  still->sprite = gif;
  E().Advance(0.15);
  Draw();
  EXPECT_TRUE(IsRgb(At(50, 50), 255, 0, 0));
}

TEST_F(SdlImage, UnreadablePicturesDrawNothingAndSaySoOnce) {
  std::vector<std::string> warnings;
  // The sink writes to a local vector through a reference, so it must be removed before the test
  // ends.
  int sink = Log::AddSink([&](LogLevel level, std::string_view line) {
    if (level == LogLevel::Warning) warnings.emplace_back(line);
  });
  auto junk = std::make_shared<Sprite>();
  junk->name = "Junk";
  junk->encoded = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  auto missing = std::make_shared<Sprite>();
  missing->name = "Missing";
  missing->file = "/nonexistent/missing.svg";
  auto badPixels = std::make_shared<Sprite>();
  badPixels->name = "Short";
  // 4 x 4 pixels need 64 bytes, but three are given.
  badPixels->pixelWidth = badPixels->pixelHeight = 4;
  badPixels->rgba = {1, 2, 3};
  Show(junk, {0, 0, 100, 100});
  Show(missing, {200, 0, 100, 100});
  Show(badPixels, {400, 0, 100, 100});
  Draw();
  // Drawing again must not repeat the warnings: three unreadable sprites give three lines over
  // both frames.
  Draw();
  Log::RemoveSink(sink);
  EXPECT_TRUE(IsRgb(At(50, 50), 0, 0, 0));
  EXPECT_TRUE(IsRgb(At(250, 50), 0, 0, 0));
  EXPECT_TRUE(IsRgb(At(450, 50), 0, 0, 0));
  EXPECT_EQ(warnings.size(), 3u);
}

}  // namespace
