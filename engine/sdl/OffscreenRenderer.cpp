/*
 * Draws frames into a memory surface through a software renderer and reads the result back as a
 * PNG or single pixels. Render creates surface, renderer and FrameRenderer together and reuses
 * them until the size changes; SavePng and PixelAt then read the surface it left.
 */
#include "engine/sdl/OffscreenRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/sdl/FrameRenderer.h"

namespace engine::sdl {

OffscreenRenderer::OffscreenRenderer(FontLibrary& fonts) : fonts_(fonts) {}

OffscreenRenderer::~OffscreenRenderer() { Release(); }

void OffscreenRenderer::Release() {
  frame_.reset();  // its textures belong to the renderer
  // The renderer draws into the surface, so it goes first.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  surface_ = nullptr;
}

bool OffscreenRenderer::Render(int width, int height, std::string& error) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192) {
    error = "a drawing must be 1 to 8192 pixels wide and high";
    return false;
  }
  if (!surface_ || surface_->w != width || surface_->h != height) {
    Release();
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (!renderer_) {
      error = std::string("no software renderer: ") + SDL_GetError();
      // Clears a half-made set, so that the next Render starts afresh.
      Release();
      return false;
    }
    frame_ = std::make_unique<FrameRenderer>(renderer_, fonts_);
    frame_->textures().exactSizes = true;
  }
  frame_->Draw(width, height);
  // SDL may batch drawing commands; without the flush the surface could be read before they are
  // carried out.
  SDL_RenderFlush(renderer_);
  return true;
}

bool OffscreenRenderer::SavePng(const std::string& path, std::string& error) const {
  if (!surface_) {
    error = "nothing has been drawn yet";
    return false;
  }
  if (IMG_SavePNG(surface_, path.c_str()) != 0) {
    error = "cannot write " + path + ": " + IMG_GetError();
    return false;
  }
  return true;
}

uint32_t OffscreenRenderer::PixelAt(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
  // Rows are stepped by pitch, in bytes, since a row may be padded beyond width × 4.
  auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
  return reinterpret_cast<const uint32_t*>(row)[x];
}

}  // namespace engine::sdl
