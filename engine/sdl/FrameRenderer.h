// FrameRenderer: draws the engine's current frame into an SDL renderer's output. The canvas is
// letterboxed into the output (Viewport); bars are black. Inside it: the main camera's
// background colour, the world sprites by sorting order through the orthographic camera, then
// every canvas graphic in draw order (ui::DrawList): images with their colour, canvas-group
// alpha, preserved aspect, sliced borders, fills (horizontal, vertical, radial), animated GIF
// frames; texts; rotation and scale of the elements; clipping by RectMask2D. A frame is first
// gathered into draw operations, then played by a LayerCache, which skips what an opaque
// full-canvas element hides and repaints only where the frame differs from the last one.
// Plain colours are drawn unscaled (a black one, such as a popup's dim layer, as a multiplying
// grey), which gives the pixels of a stretched white texture at a fraction of the cost.
// Owns its texture, text and layer caches; the SDL renderer and the FontLibrary must outlive
// it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Math.h"
#include "engine/sdl/LayerCache.h"
#include "engine/sdl/TextRenderer.h"
#include "engine/sdl/TextureCache.h"
#include "engine/sdl/Viewport.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_FRect;

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace engine::sdl {

class FontLibrary;

class FrameRenderer {
 public:
  struct Stats {
    int quads = 0;        // textured rectangles and fans drawn
    int texts = 0;        // texts drawn
    int textRenders = 0;  // texts laid out and rasterised this frame (cache misses)
    int hidden = 0;       // operations not drawn: beneath an opaque element over the whole canvas
    int fromCache = 0;    // operations not drawn: their pixels were kept from the last frame
    int drawn = 0;        // operations drawn, wholly or within the regions repainted
  };
  // One textured rectangle as it was handed to SDL, for measuring (see `record`).
  struct Quad {
    SDL_Texture* texture;
    bool cropped;  // a part of the texture: the source rectangle below
    int sx, sy, sw, sh;
    float x, y, width, height;  // output pixels
    double angle;               // SDL's degrees, clockwise
    int flip;
    uint8_t r, g, b, a;  // colour and alpha modulation
  };

  FrameRenderer(SDL_Renderer* renderer, FontLibrary& fonts);
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // Clears the output (outputWidth × outputHeight pixels) and draws the current frame; does not
  // present it.
  void Draw(int outputWidth, int outputHeight);

  // The renderer lost the contents of its target textures (SDL_RENDER_TARGETS_RESET): the
  // kept picture and the sliced images' pictures are made again.
  void TargetsLost();

  const Viewport& viewport() const { return viewport_; }
  TextureCache& textures() { return textures_; }
  LayerCache& layers() { return layers_; }
  const Stats& stats() const { return stats_; }
  size_t cachedTexts() const { return texts_.size(); }
  size_t cachedSlicedImages() const { return sliced_.size(); }
  // When false, every operation is drawn every frame, the way SDL is simplest asked for it
  // (plain colours as a stretched white texture): the reference the faster drawing is
  // compared with in tests and benchmarks.
  bool drawLess = true;
  // When set, every textured rectangle drawn is appended to it.
  std::vector<Quad>* record = nullptr;

 private:
  struct Turns;
  struct CachedText {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    uint64_t lastUsed = 0;
  };
  struct Tint {
    uint8_t r, g, b, a;
  };

  void DrawWorld();
  void DrawImage(const ui::Image& image, float alpha);
  void DrawText(const ui::Text& text, float alpha);
  struct SlicedPart {
    SDL_Rect source;  // texture pixels
    Rect canvasRect;
  };
  void DrawSliced(const ui::Image& image, const Rect& r, const Turns& turns, Tint tint);
  // Draws the parts of a sliced image as one picture made once, when that gives the same
  // pixels; false when they must be drawn one by one.
  bool DrawSlicedOnce(SDL_Texture* texture, const std::vector<SlicedPart>& parts, Tint tint);
  void DrawFilled(const ui::Image& image, SDL_Texture* texture, bool ownPixels, const Rect& r, const Turns& turns,
                  Tint tint);
  void DrawRadial(const ui::Image& image, SDL_Texture* texture, const Rect& r, const Turns& turns, Tint tint);
  void Copy(SDL_Texture* texture, const SDL_Rect* source, const Rect& canvasRect, const Turns& turns, Tint tint,
            int flip = 0);
  void SetClip(const Rect* canvasClip);
  SDL_Texture* TextTexture(const ui::Text& text, const TextRenderer::Style& style, int& width, int& height);

  SDL_Renderer* renderer_;
  TextRenderer textRenderer_;
  TextureCache textures_;
  LayerCache layers_;
  std::vector<DrawOp> ops_;  // this frame's, bottom first
  Viewport viewport_;
  Stats stats_;
  std::unordered_map<std::string, CachedText> texts_;
  // Sliced images drawn once, by texture and parts; a key is made a picture when it was asked
  // for on the frame before too.
  std::unordered_map<std::string, CachedText> sliced_;
  std::unordered_set<std::string> slicedWanted_, slicedNext_;
  uint64_t frame_ = 0;
  int clip_[4] = {-1, -1, -1, -1};
};

}  // namespace engine::sdl
