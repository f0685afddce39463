// TextureCache: the textures sprites are drawn with, for one SDL renderer. Vector art (SVG
// files or SVG bytes) is rasterised at the pixel size it is drawn, and kept per (sprite, size):
// while a drawn size keeps changing (a scale tween) the nearest raster already made is stretched,
// and a size that stays for a few frames gets its own crisp raster. Bitmaps (PNG, JPEG, GIF
// first frame, run-time RGBA pixels or encoded bytes) are decoded once and scaled when drawn.
// Animated GIFs are decoded into frames with their delays. Textures unused for a while, and
// those of sprites nobody holds any more, are freed at EndFrame. The renderer must outlive
// the cache. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Sprite.h"

struct SDL_Renderer;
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

  SDL_Renderer* renderer_;
  std::unordered_map<const Sprite*, Entry> entries_;
  SDL_Texture* white_ = nullptr;
  uint64_t frame_ = 1;
};

}  // namespace engine::sdl
