// TextureCache: the textures sprites are drawn with, for one SDL renderer. Vector art (SVG
// files or SVG bytes) is rasterised at the pixel size it is drawn, and kept per (sprite, size):
// while a drawn size keeps changing (a scale tween) the nearest raster already made is stretched,
// and a size that stays for a few frames gets its own crisp raster. Bitmaps (PNG, JPEG, GIF
// first frame, run-time RGBA pixels or encoded bytes) are decoded once and scaled when drawn.
// Animated GIFs are decoded into frames with their delays. Textures unused for a while, and
// those of sprites nobody holds any more, are freed at EndFrame, never earlier: a texture
// handed out stays valid until then. Each texture knows whether all its pixels are opaque.
// The renderer must outlive the cache. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Sprite.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine::sdl {

class TextureCache {
 public:
  struct Animation {
    std::vector<SDL_Texture*> frames;
    std::vector<int> delaysMs;  // per frame, at least 10
    int totalMs = 0;
    int width = 0, height = 0;
    // The frame shown `ms` milliseconds into the animation.
    SDL_Texture* FrameAt(double ms, bool loop) const;
  };

  explicit TextureCache(SDL_Renderer* renderer);
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture to draw `sprite` with at width × height pixels; nullptr when it cannot be
  // decoded (said once in the log). Valid until the next EndFrame.
  SDL_Texture* Get(const std::shared_ptr<Sprite>& sprite, int width, int height);
  // The frames of an animated sprite (GIF); nullptr when it is not animated or cannot be read.
  const Animation* GetAnimation(const std::shared_ptr<Sprite>& sprite);
  // A small opaque white texture, for images without a sprite.
  SDL_Texture* White();
  // An opaque white texture of at least width × height pixels: a plain colour drawn from a part
  // of it as large as the rectangle gives the pixels the small one stretched gives, unscaled.
  SDL_Texture* WhiteOfSize(int width, int height);
  // A grey texture (`level` in every channel) of at least width × height pixels that multiplies
  // what lies beneath (SDL_BLENDMODE_MOD): black at alpha a blended over a picture gives the
  // very pixels grey 255 - a multiplied does, at a fraction of the cost. One is kept.
  SDL_Texture* ShadeOfSize(uint8_t level, int width, int height);
  // True when every pixel of `texture` (one of this cache's) has full alpha.
  bool IsOpaque(SDL_Texture* texture) const { return opaque_.count(texture) > 0; }
  // Called with each texture just before EndFrame frees it (not when the cache is destroyed).
  std::function<void(SDL_Texture*)> onFree;

  // Frames count the uses of textures; EndFrame frees what has not been used for a while.
  void BeginFrame();
  void EndFrame();
  // Rasterise every new size at once instead of waiting for it to settle (one-off drawings
  // such as screenshots).
  bool exactSizes = false;
  // Frames a texture may stay unused before it is freed.
  uint64_t keepFrames = 600;

  // How many rasters (textures) the cache holds for `sprite`, and in all.
  size_t rasterCount(const Sprite& sprite) const;
  size_t rasterCount() const;

 private:
  enum class Kind { Unknown, Vector, Bitmap, Broken };
  struct Raster {
    int width = 0, height = 0;
    SDL_Texture* texture = nullptr;
    uint64_t lastUsed = 0;
  };
  struct Wanted {
    int width = 0, height = 0;
    uint64_t since = 0, last = 0;
  };
  struct Entry {
    std::weak_ptr<Sprite> sprite;
    Kind kind = Kind::Unknown;
    std::vector<uint8_t> svg;  // vector art source, read once
    int naturalWidth = 0, naturalHeight = 0;
    std::vector<Raster> rasters;
    std::vector<Wanted> wanted;
    std::unique_ptr<Animation> animation;
    bool animationTried = false;
    uint64_t lastUsed = 0;
  };

  Entry& EntryFor(const std::shared_ptr<Sprite>& sprite);
  void Classify(Entry& e, const Sprite& sprite);
  SDL_Texture* Rasterise(Entry& e, int width, int height);
  SDL_Texture* Decode(const Sprite& sprite);
  void FreeEntry(Entry& e);
  SDL_Texture* Made(SDL_Surface* surface);
  void Retire(SDL_Texture* texture);

  SDL_Renderer* renderer_;
  std::unordered_map<const Sprite*, Entry> entries_;
  SDL_Texture* white_ = nullptr;
  SDL_Texture* bigWhite_ = nullptr;
  int bigWhiteWidth_ = 0, bigWhiteHeight_ = 0;
  SDL_Texture* shade_ = nullptr;
  int shadeWidth_ = 0, shadeHeight_ = 0;
  uint8_t shadeLevel_ = 0;
  std::unordered_set<SDL_Texture*> opaque_;
  std::vector<SDL_Texture*> retired_;  // freed at EndFrame
  uint64_t frame_ = 1;
};

}  // namespace engine::sdl
