/*
 * Plays a list of draw operations, bottom first, into a texture that is kept between frames, then
 * copies that texture to the output. Play finds the topmost operation that covers the canvas,
 * compares what lies from there up with the list stored last time, and turns the differences into
 * rectangles. The rectangle helpers join and grow these; Draw then repaints them one operation at
 * a time under a clip. The stored list and the kept texture must describe the same picture, so
 * whatever breaks that clears `kept_`, and the next frame is drawn whole. Without a target texture
 * everything goes straight to the output.
 */
#include "engine/sdl/LayerCache.h"

#include <algorithm>
#include <cmath>

namespace engine::sdl {
namespace {

// Regions are repainted while they cover less than this share of the canvas; beyond it the
// whole picture is drawn.
constexpr double kMostOfTheCanvas = 0.6;
// More separate regions than this are repainted as the one rectangle around them.
constexpr size_t kMaxRegions = 16;

// Exact float comparison on purpose: the smallest movement counts as a change and is repainted.
bool SameVertex(const SDL_Vertex& a, const SDL_Vertex& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && a.color.r == b.color.r &&
         a.color.g == b.color.g && a.color.b == b.color.b && a.color.a == b.color.a && a.tex_coord.x == b.tex_coord.x &&
         a.tex_coord.y == b.tex_coord.y;
}

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Empty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }
// Rectangles that only share an edge do not meet: x 0 with width 10 and x 10 fail on 10 < 10.
// Empty ones meet nothing.
bool Meet(const SDL_Rect& a, const SDL_Rect& b) {
  return !Empty(a) && !Empty(b) && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}
// An empty rectangle would still stretch the result towards its corner, so callers pass only
// non-empty ones: Play drops empty bounds, and Meet rejects them before a join.
SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}
SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return x1 > x0 && y1 > y0 ? SDL_Rect{x0, y0, x1 - x0, y1 - y0} : SDL_Rect{0, 0, 0, 0};
}

// The output pixels an operation may touch, with a margin for SDL's rounding.
SDL_Rect Bounds(const DrawOp& op) {
  float x0 = op.dst.x, y0 = op.dst.y, x1 = op.dst.x + op.dst.w, y1 = op.dst.y + op.dst.h;
  if (op.kind == DrawOp::Kind::Fan) {
    if (op.vertices.empty()) return {0, 0, 0, 0};
    x0 = x1 = op.vertices[0].position.x;
    y0 = y1 = op.vertices[0].position.y;
    for (const SDL_Vertex& v : op.vertices) {
      x0 = std::min(x0, v.position.x);
      x1 = std::max(x1, v.position.x);
      y0 = std::min(y0, v.position.y);
      y1 = std::max(y1, v.position.y);
    }
  } else if (op.ex && op.angle != 0) {
    // Half extents of the turned rectangle's upright box, about the same centre SDL turns it
    // around. For 100×20 at 90 degrees, c is about 0 and s is 1, so ex = 10 and ey = 50: a box 20
    // wide and 100 high.
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = op.dst.w * 0.5f, hh = op.dst.h * 0.5f;
    double r = op.angle * 3.14159265358979 / 180;
    float c = static_cast<float>(std::fabs(std::cos(r))), s = static_cast<float>(std::fabs(std::sin(r)));
    float ex = hw * c + hh * s, ey = hw * s + hh * c;
    x0 = cx - ex;
    x1 = cx + ex;
    y0 = cy - ey;
    y1 = cy + ey;
  }
  constexpr int kMargin = 2;
  // Rounds outwards before adding the margin: x from 10.4 to 15.6 becomes 8 to 18, a width of 10.
  int ix0 = static_cast<int>(std::floor(x0)) - kMargin, iy0 = static_cast<int>(std::floor(y0)) - kMargin;
  SDL_Rect b{ix0, iy0, static_cast<int>(std::ceil(x1)) + kMargin - ix0,
             static_cast<int>(std::ceil(y1)) + kMargin - iy0};
  // Pixels outside the operation's own clip are never touched, so they are left out; the result is
  // empty when the clip misses it altogether.
  return op.clipped ? Intersection(b, op.clip) : b;
}

// True when SDL draws the operation unscaled and unturned: cutting it with a clip leaves the
// pixels inside the clip as they are.
bool CutsExactly(const DrawOp& op) {
  if (op.kind == DrawOp::Kind::Fill) return true;
  if (op.kind != DrawOp::Kind::Copy || op.ex) return false;
  int w = 0, h = 0;
  if (op.cropped) {
    w = op.source.w;
    h = op.source.h;
  } else if (SDL_QueryTexture(op.texture, nullptr, nullptr, &w, &h) != 0) {
    // An unknown texture size counts as scaled, which at worst makes a region larger than needed.
    return false;
  }
  // SDL's software renderer cuts the fractions of a rectangle off (x, y, width and height).
  return op.dst.w >= 0 && op.dst.h >= 0 && static_cast<int>(op.dst.w) == w && static_cast<int>(op.dst.h) == h;
}

// True when every pixel of `area` gets an opaque pixel of `op`. Conservative about the
// renderer's rounding: the rectangle must reach each edge.
bool Covers(const DrawOp& op, const SDL_Rect& area) {
  // A fan's shape is in its vertices, not in `dst`, so the rectangle test below would say nothing
  // about it.
  if (!op.opaque || op.kind == DrawOp::Kind::Fan) return false;
  if (op.clipped && !Contains(op.clip, area)) return false;
  return op.dst.x <= area.x && op.dst.y <= area.y && op.dst.x + op.dst.w >= area.x + area.w &&
         op.dst.y + op.dst.h >= area.y + area.h;
}

// Joins regions that overlap, and all of them when there are too many.
void Coalesce(std::vector<SDL_Rect>& regions) {
  // Each join restarts the search, because the larger rectangle may now meet one already passed
  // over. It ends because every join removes a region, and leaves regions that do not overlap, so
  // the area Play sums counts no pixel twice.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < regions.size() && !joined; ++i)
      for (size_t j = i + 1; j < regions.size(); ++j)
        if (Meet(regions[i], regions[j])) {
          regions[i] = Union(regions[i], regions[j]);
          regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
          break;
        }
  }
  if (regions.size() > kMaxRegions) {
    SDL_Rect all = regions[0];
    for (const SDL_Rect& r : regions) all = Union(all, r);
    regions.assign(1, all);
  }
}

}  // namespace

// Textures are compared by pointer, not by content. `source` and `clip` count only when their
// flags are set, so leftover values in unused fields cause no repaint.
bool DrawOp::operator==(const DrawOp& o) const {
  if (kind != o.kind || texture != o.texture || cropped != o.cropped || dst.x != o.dst.x || dst.y != o.dst.y ||
      dst.w != o.dst.w || dst.h != o.dst.h || angle != o.angle || flip != o.flip || ex != o.ex || r != o.r ||
      g != o.g || b != o.b || a != o.a || clipped != o.clipped || opaque != o.opaque)
    return false;
  if (cropped && !SameRect(source, o.source)) return false;
  if (clipped && !SameRect(clip, o.clip)) return false;
  return indices == o.indices && vertices.size() == o.vertices.size() &&
         std::equal(vertices.begin(), vertices.end(), o.vertices.begin(), SameVertex);
}

LayerCache::LayerCache(SDL_Renderer* renderer) : renderer_(renderer) {}

LayerCache::~LayerCache() {
  if (target_) SDL_DestroyTexture(target_);
}

// Keeps the target texture itself; only its contents are no longer relied on, so the next Play
// draws everything again.
void LayerCache::Invalidate() {
  kept_ = false;
  previous_.clear();
}

// A new texture may get the address of a destroyed one and then compare equal to it. Dropping the
// kept picture prevents that, and is needed only if the last frame's visible operations used the
// texture.
void LayerCache::Forget(SDL_Texture* texture) {
  if (std::any_of(previous_.begin(), previous_.end(), [texture](const DrawOp& op) { return op.texture == texture; }))
    Invalidate();
}

// Returns false when there is no target to draw into, and Play then draws directly. A new target
// has no usable contents, hence `kept_` is cleared. After a failure `target_` stays null, so the
// next call tries again.
bool LayerCache::EnsureTarget(int width, int height) {
  if (target_ && targetWidth_ == width && targetHeight_ == height) return true;
  if (target_) SDL_DestroyTexture(target_);
  target_ = nullptr;
  kept_ = false;
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!target_) return false;
  // The final copy must replace the output's pixels, not blend with them.
  SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
  targetWidth_ = width;
  targetHeight_ = height;
  return true;
}

// `within` narrows the operation's own clip to one region. The last clip set is remembered to
// spare SDL repeated calls, which holds only while `clipKnown_` is true; code that switches the
// target must reset it.
void LayerCache::Draw(const DrawOp& op, const SDL_Rect* within) {
  SDL_Rect clip = op.clip;
  bool clipped = op.clipped;
  if (within) {
    clip = clipped ? Intersection(clip, *within) : *within;
    clipped = true;
  }
  if (!clipped) {
    if (!clipKnown_ || clipOn_) SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
  } else if (!clipKnown_ || !clipOn_ || !SameRect(clip, clip_)) {
    SDL_RenderSetClipRect(renderer_, &clip);
    clipOn_ = true;
    clip_ = clip;
  }
  clipKnown_ = true;
  switch (op.kind) {
    case DrawOp::Kind::Fill:
      // No blending: the colour and its alpha are written as they are.
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, op.r, op.g, op.b, op.a);
      SDL_RenderFillRectF(renderer_, &op.dst);
      break;
    case DrawOp::Kind::Fan:
      // Modulation stays set on a texture, so the tint of an earlier Copy has to be undone; a
      // fan's colours are in its vertices.
      SDL_SetTextureColorMod(op.texture, 255, 255, 255);
      SDL_SetTextureAlphaMod(op.texture, 255);
      SDL_RenderGeometry(renderer_, op.texture, op.vertices.data(), static_cast<int>(op.vertices.size()),
                         op.indices.data(), static_cast<int>(op.indices.size()));
      break;
    case DrawOp::Kind::Copy:
      SDL_SetTextureColorMod(op.texture, op.r, op.g, op.b);
      SDL_SetTextureAlphaMod(op.texture, op.a);
      if (op.ex)
        SDL_RenderCopyExF(renderer_, op.texture, op.cropped ? &op.source : nullptr, &op.dst, op.angle, nullptr,
                          static_cast<SDL_RendererFlip>(op.flip));
      else
        SDL_RenderCopyF(renderer_, op.texture, op.cropped ? &op.source : nullptr, &op.dst);
      break;
  }
}

// Draws to whichever target is current. Resetting the clip first also brings the remembered clip
// state in line with SDL's.
void LayerCache::DrawWhole(const std::vector<DrawOp>& ops, size_t from, bool clear) {
  SDL_RenderSetClipRect(renderer_, nullptr);
  clipKnown_ = true;
  clipOn_ = false;
  if (clear) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  for (size_t i = from; i < ops.size(); ++i) Draw(ops[i], nullptr);
  stats_.drawn = static_cast<int>(ops.size() - from);
  stats_.whole = true;
}

void LayerCache::Play(const std::vector<DrawOp>& ops, int outputWidth, int outputHeight, const SDL_Rect& canvasPixels) {
  stats_ = {};
  // Beneath the topmost opaque operation over the whole canvas nothing shows.
  size_t start = 0;
  bool covered = false;
  // Searches from the top down, so the first hit hides the most. With `enabled` false nothing is
  // skipped and `start` stays 0.
  for (size_t i = ops.size(); enabled && i-- > 0;)
    if (Covers(ops[i], canvasPixels)) {
      start = i;
      covered = true;
      break;
    }
  stats_.hidden = static_cast<int>(start);
  // The bars outside the canvas are black; a covered full-output canvas leaves none.
  bool clear = !covered || canvasPixels.x > 0 || canvasPixels.y > 0 || canvasPixels.w < outputWidth ||
               canvasPixels.h < outputHeight;

  // The direct path leaves no kept picture behind, so the stored list must go too, or a later
  // frame would be compared with pixels that do not exist.
  if (!enabled || !EnsureTarget(outputWidth, outputHeight)) {
    Invalidate();
    DrawWhole(ops, start, clear);
    return;
  }
  size_t n = ops.size() - start;
  const DrawOp* now = ops.data() + start;

  // Where this frame differs from the last: operations compared in place when there are as
  // many, else the run between the common beginning and the common end.
  std::vector<SDL_Rect> regions;
  bool whole = !kept_;
  if (kept_) {
    auto add = [&](const DrawOp& op) {
      SDL_Rect b = Bounds(op);
      if (!Empty(b)) regions.push_back(b);
    };
    size_t m = previous_.size();
    if (n == m) {
      for (size_t i = 0; i < n; ++i)
        if (!(now[i] == previous_[i])) {
          // Both places need repainting: the old one to uncover what was beneath, the new one to
          // show the operation.
          add(previous_[i]);
          add(now[i]);
        }
    } else {
      // From A B C D to A B X C D, head is 2 and tail is 2, so only X is added. Limiting tail by
      // head keeps the two runs from counting an operation twice.
      size_t head = 0, tail = 0;
      while (head < n && head < m && now[head] == previous_[head]) ++head;
      while (tail < n - head && tail < m - head && now[n - 1 - tail] == previous_[m - 1 - tail]) ++tail;
      for (size_t i = head; i < m - tail; ++i) add(previous_[i]);
      for (size_t i = head; i < n - tail; ++i) add(now[i]);
    }
    Coalesce(regions);
    // A region may only cut through operations drawn unscaled: it grows over the others.
    for (bool grown = !regions.empty(); grown;) {
      // Growing over one operation may make a region cut into another, so passes repeat until
      // nothing changes. A region of 20×20 at (10, 10) that meets a scaled image with bounds
      // 100×50 at (0, 0) becomes those bounds.
      grown = false;
      for (size_t i = 0; i < n; ++i) {
        if (CutsExactly(now[i])) continue;
        SDL_Rect b = Bounds(now[i]);
        for (SDL_Rect& r : regions)
          if (Meet(b, r) && !Contains(r, b)) {
            r = Union(r, b);
            grown = true;
          }
      }
      if (grown) Coalesce(regions);
    }
    double area = 0;
    for (const SDL_Rect& r : regions) area += static_cast<double>(r.w) * r.h;
    // On a 1000×500 canvas, regions of more than 300000 pixels in total lead to a whole redraw.
    if (area > kMostOfTheCanvas * canvasPixels.w * canvasPixels.h) whole = true;
  }
  // Must come after the comparison. Hidden operations are not stored, so changes beneath the
  // covering one cause no repaint.
  previous_.assign(ops.begin() + static_cast<std::ptrdiff_t>(start), ops.end());

  SDL_SetRenderTarget(renderer_, target_);
  // SDL keeps a clip for each target, so the remembered one says nothing about this texture.
  clipKnown_ = false;
  if (whole) {
    // Always clears, unlike the direct path: the texture may hold an older picture or undefined
    // pixels.
    DrawWhole(ops, start, true);
  } else if (!regions.empty()) {
    // An operation may be drawn in several regions but counts once in the statistics. Within a
    // region the order stays bottom first, as blending requires.
    std::vector<bool> drawn(n, false);
    for (const SDL_Rect& r : regions)
      for (size_t i = 0; i < n; ++i)
        if (Meet(Bounds(now[i]), r)) {
          Draw(now[i], &r);
          drawn[i] = true;
        }
    stats_.drawn = static_cast<int>(std::count(drawn.begin(), drawn.end(), true));
    stats_.regions = static_cast<int>(regions.size());
  }
  stats_.fromCache = static_cast<int>(n) - stats_.drawn;
  kept_ = true;
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderSetClipRect(renderer_, nullptr);
  clipKnown_ = true;
  clipOn_ = false;
  // Needed even when nothing changed, since SDL does not promise to keep the output's contents
  // after a present.
  SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
}

}  // namespace engine::sdl
