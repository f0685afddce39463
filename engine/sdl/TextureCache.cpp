/*
 * Turns sprites into SDL textures and keeps them between frames. Get finds or creates the sprite's
 * entry, classifies its source on first use, then decodes a bitmap once or rasterises vector art
 * per requested size. A frame counter, advanced by BeginFrame, stamps each use, and EndFrame
 * compares those stamps with keepFrames to decide what goes. Textures dropped in mid-frame are
 * queued in retired_ and destroyed at EndFrame, so pointers already handed out can still be drawn.
 */
#include "engine/sdl/TextureCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/Log.h"

namespace engine::sdl {
namespace {

// Bounds the sizes asked of Get, WhiteOfSize and ShadeOfSize and those Rasterise makes; a decoded
// bitmap keeps its own size.
constexpr int kMaxSide = 4096;
constexpr size_t kMaxRastersPerSprite = 6;

// Folds the case of s but not of ext, so ext must be given in lower case: "A.GIF" matches ".gif".
// The cast to unsigned char is needed because tolower is undefined for negative values.
bool EndsWith(const std::string& s, const char* ext) {
  size_t n = std::strlen(ext);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != ext[i]) return false;
  return true;
}

std::string Describe(const Sprite& s) {
  return "the sprite \"" + s.name + "\"" + (s.file.empty() ? "" : " (" + s.file + ")");
}

// A texture of the surface in the renderers' own pixel format, blended and smoothly scaled;
// `opaque` tells whether every pixel has full alpha.
SDL_Texture* ToTexture(SDL_Renderer* renderer, SDL_Surface* surface, bool& opaque) {
  // Stays false when no texture results, so callers can read it after a failure too.
  opaque = false;
  if (!surface) return nullptr;
  // The scan below reads alpha from the top byte of each 32-bit pixel, which holds only for
  // ARGB8888.
  SDL_Surface* argb = surface->format->format == SDL_PIXELFORMAT_ARGB8888
                          ? surface
                          : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_Texture* t = argb ? SDL_CreateTextureFromSurface(renderer, argb) : nullptr;
  if (t) {
    opaque = true;
    for (int y = 0; y < argb->h && opaque; ++y) {
      // Rows are stepped by pitch, which may be larger than four bytes times the width.
      auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
      for (int x = 0; x < argb->w; ++x)
        if ((row[x] >> 24) != 0xff) {
          // The break leaves this row, and the cleared flag ends the outer loop as well.
          opaque = false;
          break;
        }
    }
  }
  // Frees just the converted copy; the surface passed in still belongs to the caller.
  if (argb && argb != surface) SDL_FreeSurface(argb);
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  }
  return t;
}

// Encoded bytes win over the file name: PNG bytes in a sprite whose file ends in ".gif" are not
// taken for a GIF.
bool IsGif(const Sprite& s) {
  if (!s.encoded.empty()) return s.encoded.size() > 6 && std::equal(s.encoded.begin(), s.encoded.begin() + 3, "GIF");
  return EndsWith(s.file, ".gif");
}

}  // namespace

// Walks the delays, subtracting each from t until t falls inside one. With delays 100 and 200 and
// ms at 350, looping gives t = 50 and the first frame; without looping t is held at 299, which
// leaves 199 after the first delay and shows the second frame.
SDL_Texture* TextureCache::Animation::FrameAt(double ms, bool loop) const {
  if (frames.empty()) return nullptr;
  if (totalMs <= 0 || ms <= 0) return frames.front();
  double t = loop ? std::fmod(ms, totalMs) : std::min(ms, totalMs - 1.0);
  for (size_t i = 0; i < frames.size(); ++i) {
    if (t < delaysMs[i]) return frames[i];
    t -= delaysMs[i];
  }
  return frames.back();
}

TextureCache::TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}

TextureCache::~TextureCache() {
  // The entries go first, because FreeEntry only moves their textures into retired_, which the
  // next loop destroys.
  for (auto& [key, e] : entries_) FreeEntry(e);
  for (SDL_Texture* t : retired_) SDL_DestroyTexture(t);
  if (white_) SDL_DestroyTexture(white_);
  if (bigWhite_) SDL_DestroyTexture(bigWhite_);
  if (shade_) SDL_DestroyTexture(shade_);
}

// Creates the texture and records it in opaque_ when each pixel has full alpha, which is what
// IsOpaque looks up. The surface stays the caller's to free, and a null one gives nullptr.
SDL_Texture* TextureCache::Made(SDL_Surface* surface) {
  bool opaque = false;
  SDL_Texture* t = ToTexture(renderer_, surface, opaque);
  if (t && opaque) opaque_.insert(t);
  return t;
}

void TextureCache::Retire(SDL_Texture* texture) {
  if (texture) retired_.push_back(texture);
}

void TextureCache::FreeEntry(Entry& e) {
  for (Raster& r : e.rasters) Retire(r.texture);
  e.rasters.clear();
  if (e.animation)
    for (SDL_Texture* t : e.animation->frames) Retire(t);
  e.animation.reset();
}

SDL_Texture* TextureCache::White() {
  if (!white_) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s) {
      SDL_FillRect(s, nullptr, 0xffffffff);
      white_ = Made(s);
      SDL_FreeSurface(s);
    }
  }
  return white_;
}

SDL_Texture* TextureCache::WhiteOfSize(int width, int height) {
  width = std::clamp(width, 1, kMaxSide);
  height = std::clamp(height, 1, kMaxSide);
  // Grows and never shrinks: after 300 × 100, a request for 200 × 400 makes one of 300 × 400, so
  // alternating requests do not rebuild it each time.
  if (!bigWhite_ || bigWhiteWidth_ < width || bigWhiteHeight_ < height) {
    // The old texture may already be in use for this frame, so it is retired rather than
    // destroyed.
    Retire(bigWhite_);
    bigWhiteWidth_ = std::max(width, bigWhiteWidth_);
    bigWhiteHeight_ = std::max(height, bigWhiteHeight_);
    bigWhite_ = nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, bigWhiteWidth_, bigWhiteHeight_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s) {
      SDL_FillRect(s, nullptr, 0xffffffff);
      bigWhite_ = Made(s);
      SDL_FreeSurface(s);
    }
  }
  return bigWhite_;
}

SDL_Texture* TextureCache::ShadeOfSize(uint8_t level, int width, int height) {
  width = std::clamp(width, 1, kMaxSide);
  height = std::clamp(height, 1, kMaxSide);
  // A change of level also forces a new texture, since the grey is baked into the pixels.
  if (!shade_ || shadeLevel_ != level || shadeWidth_ < width || shadeHeight_ < height) {
    Retire(shade_);
    shade_ = nullptr;
    shadeWidth_ = std::max(width, shadeWidth_);
    shadeHeight_ = std::max(height, shadeHeight_);
    shadeLevel_ = level;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, shadeWidth_, shadeHeight_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s) {
      // Puts the level in all three colour channels: 0x40 gives 0xff404040.
      SDL_FillRect(s, nullptr, 0xff000000u | level << 16 | level << 8 | level);
      shade_ = SDL_CreateTextureFromSurface(renderer_, s);
      SDL_FreeSurface(s);
      if (shade_) SDL_SetTextureBlendMode(shade_, SDL_BLENDMODE_MOD);
    }
  }
  return shade_;
}

// Entries are keyed by address, so the weak pointer is what proves that the entry belongs to this
// very sprite. The sprite must not be null: an empty pointer would match the empty weak pointer of
// a new entry. Each call counts as a use of the entry.
TextureCache::Entry& TextureCache::EntryFor(const std::shared_ptr<Sprite>& sprite) {
  Entry& e = entries_[sprite.get()];
  if (e.sprite.lock() != sprite) {  // new, or a dead sprite's memory reused
    // Retires the old sprite's textures before the reset below drops the pointers to them.
    FreeEntry(e);
    e = Entry{};
    e.sprite = sprite;
  }
  e.lastUsed = frame_;
  return e;
}

void TextureCache::Classify(Entry& e, const Sprite& s) {
  // Broken is the starting answer, so each early return leaves it in place. Get then returns
  // nullptr without classifying again, and the warning is not repeated while the entry lives.
  e.kind = Kind::Broken;
  if (!s.rgba.empty()) {
    // Four bytes per pixel: 10 × 10 needs at least 400. The cast makes the product a size_t, so
    // large sizes do not overflow int.
    if (s.pixelWidth > 0 && s.pixelHeight > 0 && s.rgba.size() >= static_cast<size_t>(s.pixelWidth) * s.pixelHeight * 4)
      e.kind = Kind::Bitmap;
    else
      Log::Warning(Describe(s) + " has RGBA pixels that do not match its pixel size");
    return;
  }
  if (!s.encoded.empty()) {
    SDL_RWops* rw = SDL_RWFromConstMem(s.encoded.data(), static_cast<int>(s.encoded.size()));
    // Encoded bytes are recognised by content, whereas files are told apart by their extension.
    bool svg = rw && IMG_isSVG(rw);
    if (rw) SDL_RWclose(rw);
    if (svg) {
      e.kind = Kind::Vector;
      // A copy is kept in the entry, so Rasterise can work from the entry alone.
      e.svg = s.encoded;
    } else {
      e.kind = Kind::Bitmap;
    }
  } else if (EndsWith(s.file, ".svg")) {
    std::ifstream in(s.file, std::ios::binary);
    e.svg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (e.svg.empty()) {
      Log::Warning(Describe(s) + " cannot be read");
      return;
    }
    e.kind = Kind::Vector;
  } else if (!s.file.empty()) {
    e.kind = Kind::Bitmap;
  } else {
    Log::Warning(Describe(s) + " has neither a file nor pixels");
    return;
  }
  if (e.kind == Kind::Vector) {
    // The natural size comes from a raster at the picture's own size.
    SDL_RWops* rw = SDL_RWFromConstMem(e.svg.data(), static_cast<int>(e.svg.size()));
    // Width and height of 0 ask SDL_image for the picture's own size. Rasterise divides by these
    // dimensions, so a picture without positive ones is marked broken.
    SDL_Surface* natural = rw ? IMG_LoadSizedSVG_RW(rw, 0, 0) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!natural || natural->w <= 0 || natural->h <= 0) {
      Log::Warning(Describe(s) + " is not vector art SDL_image can read: " + IMG_GetError());
      if (natural) SDL_FreeSurface(natural);
      e.kind = Kind::Broken;
      e.svg.clear();
      return;
    }
    e.naturalWidth = natural->w;
    e.naturalHeight = natural->h;
    SDL_FreeSurface(natural);
  }
}

// Picks its source in the same order as Classify: raw pixels, then encoded bytes, then the file.
SDL_Texture* TextureCache::Decode(const Sprite& s) {
  SDL_Surface* surface = nullptr;
  if (!s.rgba.empty()) {
    // The surface borrows the sprite's pixels without copying them, so they must stay put until it
    // is freed below. RGBA32 means the byte order R, G, B, A on any machine.
    surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(s.rgba.data()), s.pixelWidth, s.pixelHeight, 32,
                                                 s.pixelWidth * 4, SDL_PIXELFORMAT_RGBA32);
  } else if (!s.encoded.empty()) {
    SDL_RWops* rw = SDL_RWFromConstMem(s.encoded.data(), static_cast<int>(s.encoded.size()));
    // The 1 makes SDL_image close the stream, even when loading fails.
    surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
  } else {
    surface = IMG_Load(s.file.c_str());
  }
  if (!surface) {
    Log::Warning(Describe(s) + " cannot be decoded: " + IMG_GetError());
    return nullptr;
  }
  SDL_Texture* t = Made(surface);
  SDL_FreeSurface(surface);
  return t;
}

// With a natural size of 100 × 50 and a request for 200 × 60, s is max(2, 1.2) = 2 and the raster
// is 200 × 100. Taking off 0.01 before rounding up keeps a float result just above 200 from
// becoming 201.
SDL_Texture* TextureCache::Rasterise(Entry& e, int width, int height) {
  // Cover the drawn size in both directions while keeping the picture's proportions.
  float s = std::max(static_cast<float>(width) / e.naturalWidth, static_cast<float>(height) / e.naturalHeight);
  int w = std::clamp(static_cast<int>(std::ceil(e.naturalWidth * s - 0.01f)), 1, kMaxSide);
  int h = std::clamp(static_cast<int>(std::ceil(e.naturalHeight * s - 0.01f)), 1, kMaxSide);
  SDL_RWops* rw = SDL_RWFromConstMem(e.svg.data(), static_cast<int>(e.svg.size()));
  SDL_Surface* surface = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
  if (rw) SDL_RWclose(rw);
  SDL_Texture* t = Made(surface);
  if (surface) SDL_FreeSurface(surface);
  if (!t) return nullptr;
  // Makes room only once the new raster exists, so a failure costs no old one. The least recently
  // used goes.
  if (e.rasters.size() >= kMaxRastersPerSprite) {
    auto oldest = std::min_element(e.rasters.begin(), e.rasters.end(),
                                   [](const Raster& a, const Raster& b) { return a.lastUsed < b.lastUsed; });
    Retire(oldest->texture);
    e.rasters.erase(oldest);
  }
  // Stores the requested size, not the raster's real one, because Get looks for an exact match
  // with the request.
  e.rasters.push_back({width, height, t, frame_});
  return t;
}

SDL_Texture* TextureCache::Get(const std::shared_ptr<Sprite>& sprite, int width, int height) {
  if (!sprite) return nullptr;
  width = std::clamp(width, 1, kMaxSide);
  height = std::clamp(height, 1, kMaxSide);
  Entry& e = EntryFor(sprite);
  if (e.kind == Kind::Unknown) Classify(e, *sprite);
  if (e.kind == Kind::Broken) return nullptr;
  if (e.kind == Kind::Bitmap) {
    // A bitmap has a single raster at its own size, whatever size was asked for; drawing scales
    // it.
    if (e.rasters.empty()) {
      SDL_Texture* t = Decode(*sprite);
      if (!t) {
        e.kind = Kind::Broken;
        return nullptr;
      }
      int w = 0, h = 0;
      SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
      e.rasters.push_back({w, h, t, frame_});
    }
    e.rasters.front().lastUsed = frame_;
    return e.rasters.front().texture;
  }
  for (Raster& r : e.rasters)
    if (r.width == width && r.height == height) {
      r.lastUsed = frame_;
      return r.texture;
    }
  // With no raster yet there is nothing to stretch, so the first size is made at once.
  if (e.rasters.empty() || exactSizes) return Rasterise(e, width, height);
  auto want = std::find_if(e.wanted.begin(), e.wanted.end(),
                           [&](const Wanted& w) { return w.width == width && w.height == height; });
  if (want == e.wanted.end()) {
    e.wanted.push_back({width, height, frame_, frame_});
    // push_back may move the elements, so the iterator is taken afresh.
    want = e.wanted.end() - 1;
  } else if (want->last + 1 < frame_) {
    // A frame was skipped, so the count of consecutive frames starts again.
    want->since = frame_;
  }
  want->last = frame_;
  // First asked for on frame 10, a size is rasterised on frame 12 if frame 11 asked for it too.
  if (frame_ - want->since >= 2) {  // asked for on three frames in a row: it has settled
    e.wanted.erase(want);
    return Rasterise(e, width, height);
  }
  // Meanwhile the smallest raster that covers the size, else the largest there is.
  Raster* best = nullptr;
  // Of rasters 100 × 100 and 300 × 300, a request for 200 × 200 picks the larger because it
  // covers, and so does 400 × 400 because neither does. The list is not empty here, so best gets
  // set.
  for (Raster& r : e.rasters) {
    bool covers = r.width >= width && r.height >= height;
    bool bestCovers = best && best->width >= width && best->height >= height;
    if (!best || (covers && (!bestCovers || r.width * r.height < best->width * best->height)) ||
        (!covers && !bestCovers && r.width * r.height > best->width * best->height))
      best = &r;
  }
  // Counts as a use, so a raster standing in for another size does not age out meanwhile.
  best->lastUsed = frame_;
  return best->texture;
}

const TextureCache::Animation* TextureCache::GetAnimation(const std::shared_ptr<Sprite>& sprite) {
  if (!sprite || !IsGif(*sprite)) return nullptr;
  Entry& e = EntryFor(sprite);
  // A failed attempt is remembered too, so a bad GIF is not decoded again on each call.
  if (e.animationTried) return e.animation.get();
  e.animationTried = true;
  IMG_Animation* anim = nullptr;
  if (!sprite->encoded.empty()) {
    SDL_RWops* rw = SDL_RWFromConstMem(sprite->encoded.data(), static_cast<int>(sprite->encoded.size()));
    anim = rw ? IMG_LoadAnimation_RW(rw, 1) : nullptr;
  } else {
    anim = IMG_LoadAnimation(sprite->file.c_str());
  }
  if (!anim) {
    Log::Warning(Describe(*sprite) + " cannot be decoded as an animation: " + IMG_GetError());
    return nullptr;
  }
  auto out = std::make_unique<Animation>();
  out->width = anim->w;
  out->height = anim->h;
  for (int i = 0; i < anim->count; ++i) {
    SDL_Texture* t = Made(anim->frames[i]);
    // A frame that fails is skipped before either list grows, which keeps frames and delaysMs in
    // step.
    if (!t) continue;
    // Browsers show frames with no or tiny delays for a tenth of a second; so do we.
    int delay = anim->delays && anim->delays[i] > 10 ? anim->delays[i] : 100;
    out->frames.push_back(t);
    out->delaysMs.push_back(delay);
    out->totalMs += delay;
  }
  IMG_FreeAnimation(anim);
  if (out->frames.empty()) return nullptr;
  e.animation = std::move(out);
  return e.animation.get();
}

void TextureCache::BeginFrame() { ++frame_; }

void TextureCache::EndFrame() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    // With keepFrames at 600, an entry last used on frame 10 survives frame 610 and goes on 611.
    if (e.sprite.expired() || frame_ - e.lastUsed > keepFrames) {
      FreeEntry(e);
      it = entries_.erase(it);
      continue;
    }
    // Inside a living entry, sizes that are no longer drawn age out one by one.
    std::erase_if(e.rasters, [&](Raster& r) {
      if (frame_ - r.lastUsed <= keepFrames) return false;
      Retire(r.texture);
      return true;
    });
    // Drops sizes asked for neither in this frame nor in the last.
    std::erase_if(e.wanted, [&](const Wanted& w) { return w.last + 1 < frame_; });
    ++it;
  }
  for (SDL_Texture* t : retired_) {
    if (onFree) onFree(t);
    // A later texture may get the same address and must not inherit the opaque mark.
    opaque_.erase(t);
    SDL_DestroyTexture(t);
  }
  retired_.clear();
}

size_t TextureCache::rasterCount(const Sprite& sprite) const {
  auto it = entries_.find(&sprite);
  return it == entries_.end() ? 0 : it->second.rasters.size();
}

size_t TextureCache::rasterCount() const {
  size_t n = 0;
  for (auto& [k, e] : entries_) n += e.rasters.size();
  return n;
}

}  // namespace engine::sdl
