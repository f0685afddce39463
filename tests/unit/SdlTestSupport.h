// Helpers shared by the desktop backend's tests: SDL without a display, temporary folders,
// small pictures made on the spot, and an engine whose current frame is drawn in software.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "engine/Sprite.h"
#include "engine/sdl/FontLibrary.h"
#include "engine/sdl/FrameRenderer.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/sdl/Viewport.h"

namespace pqtest {

// SDL never looks for a display or a sound card in these tests.
inline void UseDummyDrivers() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("pq-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A sprite of an SVG file written into `dir`; natural size `w` × `h` canvas units.
inline std::shared_ptr<engine::Sprite> SvgSprite(const TempDir& dir, const std::string& name, const std::string& svg,
                                                 float w, float h) {
  auto s = std::make_shared<engine::Sprite>();
  s->name = name;
  s->file = WriteFile(dir / (name + ".svg"), svg).string();
  s->width = w;
  s->height = h;
  return s;
}

// 0xAARRGGBB pixel helpers.
inline int Red(uint32_t p) { return p >> 16 & 0xff; }
inline int Green(uint32_t p) { return p >> 8 & 0xff; }
inline int Blue(uint32_t p) { return p & 0xff; }
inline ::testing::AssertionResult IsRgb(uint32_t p, int r, int g, int b, int tolerance = 3) {
  if (std::abs(Red(p) - r) <= tolerance && std::abs(Green(p) - g) <= tolerance && std::abs(Blue(p) - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel is (" << Red(p) << ", " << Green(p) << ", " << Blue(p)
                                       << "), expected (" << r << ", " << g << ", " << b << ")";
}

// An engine per test plus a software renderer that draws its current frame.
class SdlFrameTest : public EngineTest {
 protected:
  static void SetUpTestSuite() {
    UseDummyDrivers();
    sdl_ = new engine::sdl::SdlSystem();
    fonts_ = new engine::sdl::FontLibrary();
  }
  static void TearDownTestSuite() {
    delete fonts_;
    delete sdl_;
    fonts_ = nullptr;
    sdl_ = nullptr;
  }
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(sdl_->ok()) << sdl_->error();
    offscreen_ = std::make_unique<engine::sdl::OffscreenRenderer>(*fonts_);
  }
  void TearDown() override {
    offscreen_.reset();
    EngineTest::TearDown();
  }
  // Draws the current frame at w × h pixels.
  void Draw(int w = 540, int h = 960) {
    std::string error;
    ASSERT_TRUE(offscreen_->Render(w, h, error)) << error;
  }
  // The drawn pixel at a canvas point.
  uint32_t At(float canvasX, float canvasY) const {
    engine::Vec2 p = offscreen_->frame()->viewport().CanvasToPixel({canvasX, canvasY});
    return offscreen_->PixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
  }
  uint32_t Pixel(int x, int y) const { return offscreen_->PixelAt(x, y); }

  static engine::sdl::SdlSystem* sdl_;
  static engine::sdl::FontLibrary* fonts_;
  std::unique_ptr<engine::sdl::OffscreenRenderer> offscreen_;
};

inline engine::sdl::SdlSystem* SdlFrameTest::sdl_ = nullptr;
inline engine::sdl::FontLibrary* SdlFrameTest::fonts_ = nullptr;

}  // namespace pqtest
