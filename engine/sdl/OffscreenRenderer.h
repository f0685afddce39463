// OffscreenRenderer: draws the engine's current frame with SDL's software renderer into a
// surface of its own — no window, no display, no GPU (works under SDL_VIDEODRIVER=dummy or with
// no video driver at all) — and writes it as a PNG. Screenshots and pixel tests use it. New
// sizes of vector art are rasterised at once, since every drawing may be the only one.
// Keeps its caches between drawings of the same size. Needs an SdlSystem alive; the
// FontLibrary must outlive it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Surface;

namespace engine::sdl {

class FontLibrary;
class FrameRenderer;

class OffscreenRenderer {
 public:
  explicit OffscreenRenderer(FontLibrary& fonts);
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  // Draws the current frame at width × height pixels; false with a message when it cannot.
  bool Render(int width, int height, std::string& error);
  // Writes the last drawing as a PNG file (the folder must exist).
  bool SavePng(const std::string& path, std::string& error) const;

  // The last drawing (ARGB8888), nullptr before the first.
  SDL_Surface* surface() const { return surface_; }
  // A pixel of the last drawing as 0xAARRGGBB; 0 outside it.
  uint32_t PixelAt(int x, int y) const;
  // The renderer of the last drawing (its caches and viewport), nullptr before the first.
  FrameRenderer* frame() const { return frame_.get(); }

 private:
  void Release();
  FontLibrary& fonts_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<FrameRenderer> frame_;
};

}  // namespace engine::sdl
