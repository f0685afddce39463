// LayerCache: plays a frame's draw operations (DrawOp, bottom first) into an SDL renderer, and
// draws less of them. Operations beneath the topmost opaque one that covers the whole canvas
// are hidden and skipped. The last frame's picture is kept in a target texture of the output's
// size; the next frame compares its operations with the last ones and repaints only the
// regions where they differ (a block falling, a hint pulsing under a popup's dim layer, a
// counter), from the bottom operation up, then copies the picture out. The picture is the one
// drawing everything would give: a region is only ever cut through operations that SDL draws
// unscaled (their pixels do not depend on the clip); a scaled, turned or fan operation that
// touches a region has the region grown over all of it. Operations refer to textures by
// pointer: call Forget before a texture is freed (its pointer may come back for other pixels).
// The renderer must outlive the cache. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace engine::sdl {

// One drawing call: a textured rectangle, a textured fan (radial fills) or a plain fill.
struct DrawOp {
  enum class Kind { Copy, Fan, Fill };
  Kind kind = Kind::Copy;
  SDL_Texture* texture = nullptr;  // none for a fill
  bool cropped = false;            // a part of the texture: `source`
  SDL_Rect source{0, 0, 0, 0};
  SDL_FRect dst{0, 0, 0, 0};  // output pixels (the fill's rectangle too)
  double angle = 0;           // SDL's degrees, clockwise
  int flip = 0;
  bool ex = false;                             // drawn turned or flipped (SDL_RenderCopyExF), even by a net angle of 0
  uint8_t r = 255, g = 255, b = 255, a = 255;  // colour and alpha modulation; a fill's colour
  bool clipped = true;                         // a fill may be drawn without the clip
  SDL_Rect clip{0, 0, 0, 0};                   // output pixels
  bool opaque = false;               // every pixel it draws is opaque (an opaque texture, full alpha, no turn)
  std::vector<SDL_Vertex> vertices;  // a fan's
  std::vector<int> indices;

  bool operator==(const DrawOp& o) const;
};

class LayerCache {
 public:
  struct Stats {
    int hidden = 0;      // operations skipped beneath an opaque full-canvas one
    int fromCache = 0;   // operations not drawn at all: their pixels were kept from the last frame
    int drawn = 0;       // operations drawn, wholly or within the repainted regions
    int regions = 0;     // regions repainted; 0 when the whole picture was drawn or kept
    bool whole = false;  // the whole picture was drawn
  };

  explicit LayerCache(SDL_Renderer* renderer);
  ~LayerCache();
  LayerCache(const LayerCache&) = delete;
  LayerCache& operator=(const LayerCache&) = delete;

  // Draws `ops` over an output of outputWidth × outputHeight pixels whose canvas is
  // `canvasPixels` (output pixels; the rest stays black), clearing it first as needed.
  void Play(const std::vector<DrawOp>& ops, int outputWidth, int outputHeight, const SDL_Rect& canvasPixels);
  // Forgets the kept picture and the last frame's operations.
  void Invalidate();
  // To be called before `texture` is freed: invalidates when the last frame used it.
  void Forget(SDL_Texture* texture);

  // When false every operation is drawn, every frame, as it comes (for comparisons).
  bool enabled = true;
  const Stats& stats() const { return stats_; }

 private:
  void Draw(const DrawOp& op, const SDL_Rect* within);
  void DrawWhole(const std::vector<DrawOp>& ops, size_t from, bool clear);
  bool EnsureTarget(int width, int height);

  SDL_Renderer* renderer_;
  SDL_Texture* target_ = nullptr;
  int targetWidth_ = 0, targetHeight_ = 0;
  bool kept_ = false;             // the target holds the picture of `previous_`
  std::vector<DrawOp> previous_;  // the last frame's operations (after the hidden ones)
  // The clip last set on the renderer: clipOn_ false for none; clipKnown_ false after the
  // target changed.
  bool clipKnown_ = false, clipOn_ = false;
  SDL_Rect clip_{0, 0, 0, 0};
  Stats stats_;
};

}  // namespace engine::sdl
