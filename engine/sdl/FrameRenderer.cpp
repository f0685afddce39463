/*
 * Turns the scene into an ordered list of drawing operations and hands it to the layer cache to
 * play. Draw queues the background, then the world's sprites, then the UI graphics in draw order;
 * most of them pass through Copy, which applies viewport, rotation, clip and tint. The helpers
 * depend on viewport_ and clip_ being set before they queue anything, because each operation takes
 * its own copy of the clip. Textures come from the texture cache or from the sliced and text
 * caches here, and expired entries of those two are forgotten by the layers before they are
 * destroyed.
 */
#include "engine/sdl/FrameRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/AnimatedImage.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::sdl {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Frames an unused text or sliced picture is kept, about five seconds at 60 frames a second.
constexpr uint64_t kKeepTextFrames = 300;

// Rounds to the nearest step after clamping, so 0.5 becomes 128 and values outside 0 to 1 cannot
// wrap around.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Positive degrees turn counter-clockwise on the y-up canvas: (1, 0) about the origin by 90
// becomes (0, 1).
Vec2 Rotate(Vec2 p, Vec2 about, float degrees) {
  float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
  Vec2 d = p - about;
  return {about.x + d.x * c - d.y * s, about.y + d.x * s + d.y * c};
}

// Reduces whole turns, so 450 becomes 90, and reports tiny remainders or a near-full turn as
// exactly 0. Callers compare with 0 to keep unrotated elements on the cheaper path.
float Normalised(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  return std::fabs(d) < 1e-4f || std::fabs(std::fabs(d) - 360.0f) < 1e-4f ? 0.0f : d;
}

// At least one pixel, so a very small element still asks for a texture with a size.
int Px(float v) { return std::max(1, static_cast<int>(std::lround(v))); }

}  // namespace

// The rotations that apply to an element: its own and its ancestors', each about the pivot of
// the element that carries it (in unrotated canvas units), innermost first.
struct FrameRenderer::Turns {
  // The sum of the listed turns: a child at -10 degrees in a parent at 30 appears at 20. The
  // pivots affect where the element lands, not this angle.
  float angle = 0;
  std::vector<std::pair<Vec2, float>> list;

  bool any() const { return !list.empty(); }
  // Applies the turns in list order. Innermost must come first, because the pivots are in
  // unrotated units and an outer turn has to carry along the result of the inner ones.
  Vec2 Map(Vec2 p) const {
    for (auto& [pivot, degrees] : list) p = Rotate(p, pivot, degrees);
    return p;
  }
  void Add(Vec2 pivot, float degrees) {
    list.emplace_back(pivot, degrees);
    angle += degrees;
  }

  static Turns Of(const GameObject& obj) {
    Turns t;
    for (const GameObject* g = &obj; g; g = g->parent()) {
      auto* rt = g->GetComponent<ui::RectTransform>();
      // A root canvas is placed by the backend; its own transform plays no part.
      if (!rt || rt->isCanvasRoot()) break;
      float z = Normalised(g->transform.localEulerAngles.z);
      // Unturned ancestors add nothing, so any() stays false for an upright element and it can use
      // the pixel-exact paths.
      if (z != 0) t.Add(rt->canvasPivot(), z);
    }
    return t;
  }
};

FrameRenderer::FrameRenderer(SDL_Renderer* renderer, FontLibrary& fonts)
    : renderer_(renderer), textRenderer_(fonts), textures_(renderer), layers_(renderer) {
  // When the texture cache frees a texture, the layers drop it as well and keep no reference to
  // it.
  textures_.onFree = [this](SDL_Texture* t) { layers_.Forget(t); };
}

// Destroys the textures made here, so the SDL renderer must still be alive at this point.
FrameRenderer::~FrameRenderer() {
  for (auto& [key, t] : sliced_) SDL_DestroyTexture(t.texture);
  for (auto& [key, t] : texts_)
    if (t.texture) SDL_DestroyTexture(t.texture);
}

// Sliced pictures are render targets, whose contents are gone after a reset. Emptying the cache
// makes DrawSlicedOnce build them again when they are next needed.
void FrameRenderer::TargetsLost() {
  layers_.Invalidate();
  for (auto& [key, t] : sliced_) SDL_DestroyTexture(t.texture);
  sliced_.clear();
}

// Sets the clip for the operations queued from now on, as the overlap of the canvas and the given
// rectangle; null means the whole canvas.
void FrameRenderer::SetClip(const Rect* canvasClip) {
  // Drawing never leaves the canvas: the bars stay bars.
  float x0 = viewport_.x, y0 = viewport_.y;
  float x1 = viewport_.x + viewport_.width, y1 = viewport_.y + viewport_.height;
  if (canvasClip) {
    Rect p = viewport_.CanvasRectToPixels(*canvasClip);
    x0 = std::max(x0, p.x);
    y0 = std::max(y0, p.y);
    x1 = std::min(x1, p.x + p.width);
    y1 = std::min(y1, p.y + p.height);
  }
  // Edges are rounded and then subtracted, rather than rounding the width, so clips that share an
  // edge meet exactly. Edges 10.4 and 20.6 give x = 10 and width 11. An overlap that came out
  // negative becomes an empty clip.
  int c[4] = {static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), 0, 0};
  c[2] = std::max(0, static_cast<int>(std::lround(x1)) - c[0]);
  c[3] = std::max(0, static_cast<int>(std::lround(y1)) - c[1]);
  std::copy(c, c + 4, clip_);
}

// Queues one textured rectangle. Nothing is drawn yet; the operation keeps the texture pointer and
// the current clip until Play.
void FrameRenderer::Copy(SDL_Texture* texture, const SDL_Rect* source, const Rect& canvasRect, const Turns& turns,
                         Tint tint, int flip) {
  if (!texture || canvasRect.width <= 0 || canvasRect.height <= 0) return;
  Rect p = viewport_.CanvasRectToPixels(canvasRect);
  DrawOp op;
  op.texture = texture;
  op.cropped = source != nullptr;
  if (source) op.source = *source;
  op.dst = {p.x, p.y, p.width, p.height};
  // Counter-clockwise on the canvas is clockwise-negative on the y-down output.
  op.angle = -turns.angle;
  op.flip = flip;
  op.ex = turns.any() || flip;
  // SDL turns a copy about its own centre, while the canvas turns it about one or more pivots.
  // Mapping the centre through the turns and placing the unrotated rectangle around it gives the
  // same picture.
  if (turns.any()) {
    Vec2 c = viewport_.CanvasToPixel(turns.Map(canvasRect.center()));
    op.dst.x = c.x - p.width * 0.5f;
    op.dst.y = c.y - p.height * 0.5f;
  }
  op.r = tint.r;
  op.g = tint.g;
  op.b = tint.b;
  op.a = tint.a;
  op.clip = {clip_[0], clip_[1], clip_[2], clip_[3]};
  if (drawLess && texture == textures_.White() && !op.ex && !source) {
    // A plain colour: SDL stretching the small white texture over a large rectangle (a dim
    // layer) costs far more than blending it. The whole-pixel rectangle SDL would fill, within
    // the clip, is drawn unscaled from a white texture as large.
    // SDL's software renderer cuts the fractions off the rectangle.
    int x0 = std::max(static_cast<int>(op.dst.x), op.clip.x), y0 = std::max(static_cast<int>(op.dst.y), op.clip.y);
    // Position and size are cut separately, as SDL does: x = 10.7 and width 20.9 fill columns 10
    // up to, but not including, 30. The sum 31.6 would have given one column more.
    int x1 = std::min(static_cast<int>(op.dst.x) + static_cast<int>(op.dst.w), op.clip.x + op.clip.w);
    int y1 = std::min(static_cast<int>(op.dst.y) + static_cast<int>(op.dst.h), op.clip.y + op.clip.h);
    // Nothing is left inside the clip, so no operation is queued.
    if (x1 <= x0 || y1 <= y0) return;
    // Translucent black has prepared textures of its own, chosen by 255 minus the alpha: alpha 102
    // asks for level 153.
    bool shade = tint.r == 0 && tint.g == 0 && tint.b == 0 && tint.a > 0 && tint.a < 255;
    op.texture = shade ? textures_.ShadeOfSize(static_cast<uint8_t>(255 - tint.a), x1 - x0, y1 - y0)
                       : textures_.WhiteOfSize(x1 - x0, y1 - y0);
    if (!op.texture) return;
    if (shade) op.r = op.g = op.b = op.a = 255;  // the shade carries the colour
    // Source and destination get the same whole-pixel size, so the copy needs no stretching.
    op.cropped = true;
    op.source = {0, 0, x1 - x0, y1 - y0};
    op.dst = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
  }
  // A turned rectangle does not fill its upright bounds, and a faded one lets the picture below
  // through, so neither may count as covering what lies beneath.
  op.opaque = tint.a == 255 && !turns.any() && textures_.IsOpaque(op.texture);
  ++stats_.quads;
  if (record) {
    SDL_Rect s = op.cropped ? op.source : SDL_Rect{0, 0, 0, 0};
    record->push_back({op.texture, op.cropped, s.x, s.y, s.w, s.h, op.dst.x, op.dst.y, op.dst.w, op.dst.h, op.angle,
                       flip, op.r, op.g, op.b, op.a});
  }
  ops_.push_back(std::move(op));
}

// Builds and plays one frame. The per-frame state is reset first, since stale operations could
// refer to textures freed at the end of the previous frame.
void FrameRenderer::Draw(int outputWidth, int outputHeight) {
  viewport_ = Viewport::Fit(outputWidth, outputHeight);
  stats_ = {};
  ++frame_;
  textures_.BeginFrame();
  ops_.clear();
  SetClip(nullptr);

  Camera* camera = Camera::main();
  // Without a main camera the canvas is cleared to black and the world is skipped, but the UI is
  // still drawn.
  Color bg = camera ? camera->backgroundColor : Color::black();
  DrawOp fill;
  fill.kind = DrawOp::Kind::Fill;
  fill.dst = {viewport_.x, viewport_.y, viewport_.width, viewport_.height};
  fill.r = Byte(bg.r);
  fill.g = Byte(bg.g);
  fill.b = Byte(bg.b);
  fill.clipped = false;
  fill.opaque = true;
  ops_.push_back(fill);

  if (camera) DrawWorld();
  for (const ui::Graphic* g : ui::DrawList()) {
    float alpha = g->effectiveAlpha();
    // Below half a step of 255 the alpha byte would round to 0, so the element could not be seen.
    if (alpha <= 0.5f / 255) continue;
    // A graphic that is neither an image nor a text is passed over.
    if (auto* image = dynamic_cast<const ui::Image*>(g))
      DrawImage(*image, alpha);
    else if (auto* text = dynamic_cast<const ui::Text*>(g))
      DrawText(*text, alpha);
  }
  // The last element may have left a narrow clip; Play is given the whole canvas.
  SetClip(nullptr);
  layers_.enabled = drawLess;
  layers_.Play(ops_, outputWidth, outputHeight, {clip_[0], clip_[1], clip_[2], clip_[3]});
  stats_.hidden = layers_.stats().hidden;
  stats_.fromCache = layers_.stats().fromCache;
  stats_.drawn = layers_.stats().drawn;

  textures_.EndFrame();
  // The keys asked for in this frame become the ones DrawSlicedOnce looks up in the next.
  slicedWanted_.swap(slicedNext_);
  slicedNext_.clear();
  for (auto it = sliced_.begin(); it != sliced_.end();) {
    if (frame_ - it->second.lastUsed > kKeepTextFrames) {
      // The layers have to let go of the pointer while it is still valid. Cleanup also runs after
      // Play, when this frame's operations no longer need the texture.
      layers_.Forget(it->second.texture);
      SDL_DestroyTexture(it->second.texture);
      it = sliced_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsed > kKeepTextFrames) {
      // A text that could not be rendered has an entry without a texture, which is simply erased.
      if (it->second.texture) {
        layers_.Forget(it->second.texture);
        SDL_DestroyTexture(it->second.texture);
      }
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

// Needs a main camera, which Draw has checked.
void FrameRenderer::DrawWorld() {
  Camera* camera = Camera::main();
  // Canvas units per world unit, from the heights: halving the camera's view height doubles the
  // sprites on screen.
  float unitsPerWorld = ui::Canvas::kHeight / camera->viewSize().y;
  for (const SpriteRenderer* sr : SpriteRenderer::DrawList()) {
    if (sr->color.a <= 0.5f / 255) continue;
    const Transform& t = sr->transform();
    Vec2 size = sr->size() * unitsPerWorld;
    Vec2 c = camera->WorldToScreenPoint(t.position());
    Rect r{c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y};
    Turns turns;
    // The pivot is the sprite's own centre, so the turn changes its angle and leaves its place
    // alone.
    if (float z = Normalised(t.worldRotationZ()); z != 0) turns.Add(c, z);
    Vec3 scale = t.lossyScale();
    // A negative scale mirrors the sprite like the flip setting does, and the two together cancel
    // out.
    int flip = ((sr->flipX != (scale.x < 0)) ? SDL_FLIP_HORIZONTAL : 0) |
               ((sr->flipY != (scale.y < 0)) ? SDL_FLIP_VERTICAL : 0);
    // Asks for the texture at the size it has on screen, in output pixels.
    SDL_Texture* texture = textures_.Get(sr->sprite, Px(size.x * viewport_.scale), Px(size.y * viewport_.scale));
    Color col = sr->color;
    Copy(texture, nullptr, r, turns, {Byte(col.r), Byte(col.g), Byte(col.b), Byte(col.a)}, flip);
  }
}

void FrameRenderer::DrawImage(const ui::Image& image, float alpha) {
  Rect r = image.drawRect();
  if (r.width <= 0 || r.height <= 0) return;
  auto clip = image.clipRect();
  // A clip without area hides the image completely, so no texture is requested for it.
  if (clip && (clip->width <= 0 || clip->height <= 0)) return;
  SetClip(clip ? &*clip : nullptr);
  Turns turns = Turns::Of(*image.gameObject());
  // The alpha byte comes from the effective alpha passed in, not from the image's own colour.
  Tint tint{Byte(image.color.r), Byte(image.color.g), Byte(image.color.b), Byte(alpha)};

  // The play time is converted to milliseconds to find the frame. If the sprite has no animation,
  // the code carries on and draws it as a still image.
  if (auto* animated = dynamic_cast<const ui::AnimatedImage*>(&image))
    if (const TextureCache::Animation* anim = textures_.GetAnimation(image.sprite)) {
      Copy(anim->FrameAt(animated->playTime() * 1000, animated->loop), nullptr, r, turns, tint);
      return;
    }

  SDL_Texture* texture = nullptr;
  bool ownPixels = false;  // a sprite's pixels, which a fill crops; plain colour needs no cropping
  if (image.sprite) {
    // Slicing applies to images with a sprite; a sliced image without one is drawn as a plain
    // colour below.
    if (image.type == ui::Image::Type::Sliced) {
      DrawSliced(image, r, turns, tint);
      return;
    }
    texture = textures_.Get(image.sprite, Px(r.width * viewport_.scale), Px(r.height * viewport_.scale));
    if (!texture) return;
    ownPixels = true;
  } else {
    texture = textures_.White();
  }
  if (image.type == ui::Image::Type::Filled)
    DrawFilled(image, texture, ownPixels, r, turns, tint);
  else
    Copy(texture, nullptr, r, turns, tint);
}

// Cuts the sprite into a grid of three by three, so the corners keep their size while the edges
// and the middle stretch. The border array runs left, bottom, right, top.
void FrameRenderer::DrawSliced(const ui::Image& image, const Rect& r, const Turns& turns, Tint tint) {
  const Sprite& sprite = *image.sprite;
  const float* b = sprite.border;
  // Without borders there is nothing to keep unstretched, and an ordinary copy does.
  if (b[0] <= 0 && b[1] <= 0 && b[2] <= 0 && b[3] <= 0) {
    Copy(textures_.Get(image.sprite, Px(r.width * viewport_.scale), Px(r.height * viewport_.scale)), nullptr, r, turns,
         tint);
    return;
  }
  // Borders keep their canvas size (times the element's own scale); the middle stretches.
  Vec2 k{1, 1};
  if (auto* rt = image.rectTransform()) {
    ui::CanvasMap m = rt->canvasMap();
    k = {std::fabs(m.scale.x), std::fabs(m.scale.y)};
  }
  float sw = sprite.width > 0 ? sprite.width : 1, sh = sprite.height > 0 ? sprite.height : 1;
  // Requested at the sprite's own size times the scales rather than at the rectangle's size, so
  // border pixels are not stretched along with the middle.
  SDL_Texture* texture = textures_.Get(image.sprite, Px(sw * k.x * viewport_.scale), Px(sh * k.y * viewport_.scale));
  if (!texture) return;
  int tw = 0, th = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
  float left = b[0] * k.x, bottom = b[1] * k.y, right = b[2] * k.x, top = b[3] * k.y;
  // Borders wider than the rectangle shrink in proportion: 30 and 30 in a width of 40 become 20
  // and 20, which leaves no middle column.
  if (left + right > r.width) {
    float f = r.width / (left + right);
    left *= f;
    right *= f;
  }
  if (bottom + top > r.height) {
    float f = r.height / (bottom + top);
    bottom *= f;
    top *= f;
  }
  // Source columns and rows in texture pixels (rows run top-down).
  int sx[4] = {0, static_cast<int>(std::lround(b[0] / sw * tw)), static_cast<int>(std::lround(tw - b[2] / sw * tw)),
               tw};
  int sy[4] = {0, static_cast<int>(std::lround(b[3] / sh * th)), static_cast<int>(std::lround(th - b[1] / sh * th)),
               th};
  // The border lines on the canvas, matching the source columns one for one. A sprite 100 wide
  // with side borders of 20 and a texture 200 wide has source cuts at 0, 40, 160 and 200.
  float dx[4] = {r.x, r.x + left, r.x + r.width - right, r.x + r.width};
  float dy[4] = {r.y + r.height, r.y + r.height - top, r.y + bottom, r.y};  // canvas, top first
  std::vector<SlicedPart> parts;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      SDL_Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
      Rect dst{dx[col], dy[row + 1], dx[col + 1] - dx[col], dy[row] - dy[row + 1]};
      // Parts without area, such as the column of a zero border, are left out.
      if (src.w <= 0 || src.h <= 0 || dst.width <= 0 || dst.height <= 0) continue;
      parts.push_back({src, dst});
    }
  // The single picture covers upright elements; turned ones are drawn part by part.
  if (drawLess && !turns.any() && DrawSlicedOnce(texture, parts, tint)) return;
  for (const SlicedPart& part : parts) Copy(texture, &part.source, part.canvasRect, turns, tint);
}

// Tries to replace the parts with one cached picture. True means an operation was queued; false
// means nothing was, and the caller has to copy the parts itself.
bool FrameRenderer::DrawSlicedOnce(SDL_Texture* texture, const std::vector<SlicedPart>& parts, Tint tint) {
  // The parts where SDL's software renderer puts them: it cuts the fractions off.
  std::vector<SDL_Rect> at;
  for (const SlicedPart& part : parts) {
    Rect p = viewport_.CanvasRectToPixels(part.canvasRect);
    at.push_back({static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(p.width), static_cast<int>(p.height)});
    // A part thinner than a pixel is cut to nothing here, so this case goes back to separate
    // copies.
    if (at.back().w <= 0 || at.back().h <= 0) return false;
  }
  // Overlapping parts blend twice when drawn one by one: only tiles are drawn as one picture.
  for (size_t i = 0; i < at.size(); ++i)
    for (size_t j = i + 1; j < at.size(); ++j)
      if (SDL_HasIntersection(&at[i], &at[j])) return false;
  SDL_Rect box = at[0];
  for (const SDL_Rect& a : at) SDL_UnionRect(&box, &a, &box);
  // The key holds the texture, the source cuts and the positions relative to the box. An element
  // moved by whole pixels can therefore reuse its picture, and one that changes colour does too,
  // because the tint is applied later.
  std::string key = std::to_string(reinterpret_cast<uintptr_t>(texture));
  for (size_t i = 0; i < at.size(); ++i) {
    const SDL_Rect& s = parts[i].source;
    for (int v : {s.x, s.y, s.w, s.h, at[i].x - box.x, at[i].y - box.y, at[i].w, at[i].h})
      key += ',' + std::to_string(v);
  }
  auto it = sliced_.find(key);
  if (it == sliced_.end()) {
    // Asked for a second frame in a row: the size has settled (not a scale tween).
    if (slicedWanted_.count(key) == 0) {
      slicedNext_.insert(key);
      return false;
    }
    // The parts copied unblended into a clear picture hold the very pixels SDL stretches each
    // part to before blending it; blending that picture unscaled gives the frame's pixels.
    SDL_Texture* picture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, box.w, box.h);
    if (!picture) return false;
    SDL_SetRenderTarget(renderer_, picture);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    // Starts fully transparent, so pixels in the box that no part covers stay clear.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture, &mode);
    // The texture is copied as it is, alpha included. Blending or tinting now would be applied a
    // second time when the finished picture is drawn.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    for (size_t i = 0; i < at.size(); ++i) {
      SDL_Rect dst{at[i].x - box.x, at[i].y - box.y, at[i].w, at[i].h};
      SDL_RenderCopy(renderer_, texture, &parts[i].source, &dst);
    }
    // Other operations share this texture, so its blend mode is put back, and drawing returns to
    // the window before anything else is rendered.
    SDL_SetTextureBlendMode(texture, mode);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
    it = sliced_.emplace(key, CachedText{picture, box.w, box.h, frame_}).first;
  }
  it->second.lastUsed = frame_;
  // Asked for again each time, so the key still counts as wanted in the next frame.
  slicedNext_.insert(key);
  DrawOp op;
  op.texture = it->second.texture;
  op.dst = {static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.w), static_cast<float>(box.h)};
  op.r = tint.r;
  op.g = tint.g;
  op.b = tint.b;
  op.a = tint.a;
  op.clip = {clip_[0], clip_[1], clip_[2], clip_[3]};
  ++stats_.quads;
  if (record)
    record->push_back(
        {op.texture, false, 0, 0, 0, 0, op.dst.x, op.dst.y, op.dst.w, op.dst.h, 0, 0, tint.r, tint.g, tint.b, tint.a});
  ops_.push_back(std::move(op));
  return true;
}

// Shows part of an image by cropping texture and rectangle together, so the picture is uncovered
// and not squeezed. An amount of 0 draws nothing, and 1 draws the whole image.
void FrameRenderer::DrawFilled(const ui::Image& image, SDL_Texture* texture, bool ownPixels, const Rect& r,
                               const Turns& turns, Tint tint) {
  float f = image.fillAmount();
  if (f <= 0) return;
  if (f >= 1) {
    Copy(texture, nullptr, r, turns, tint);
    return;
  }
  if (image.fillMethod == ui::Image::FillMethod::Radial360) {
    DrawRadial(image, texture, r, turns, tint);
    return;
  }
  int tw = 0, th = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
  SDL_Rect src{0, 0, tw, th};
  Rect dst = r;
  if (image.fillMethod == ui::Image::FillMethod::Horizontal) {
    dst.width = r.width * f;
    // At least one source column, so a tiny amount does not make an empty source. A texture 100
    // wide at 0.25 shows 25 columns; filled from the right, these start at 75.
    src.w = std::max(1, static_cast<int>(std::lround(tw * f)));
    if (image.fillOrigin == 1) {  // from the right
      dst.x = r.x + r.width - dst.width;
      src.x = tw - src.w;
    }
  } else {
    dst.height = r.height * f;
    src.h = std::max(1, static_cast<int>(std::lround(th * f)));
    if (image.fillOrigin == 1) {  // from the top
      dst.y = r.y + r.height - dst.height;
    } else {
      // Texture rows run from the top down while the canvas runs up. Filling 0.3 of a 100-row
      // texture from the bottom takes rows 70 to 99.
      src.y = th - src.h;  // the bottom rows of the texture
    }
  }
  // The rotation pivot stays where the whole image's is: map the cropped part's centre alone.
  Copy(texture, ownPixels ? &src : nullptr, dst, turns, tint);
}

void FrameRenderer::DrawRadial(const ui::Image& image, SDL_Texture* texture, const Rect& r, const Turns& turns,
                               Tint tint) {
  // A fan from the centre over the part of the rectangle swept by the fill, in the
  // rectangle's normalised space (-1..1 on both axes), as radial fills are defined.
  static const float kOriginAngle[4] = {-90, 0, 90, 180};  // bottom, right, top, left
  // An origin outside 0 to 3 is clamped to the nearest valid entry.
  float start = kOriginAngle[std::clamp(image.fillOrigin, 0, 3)];
  float dir = image.fillClockwise ? -1.0f : 1.0f;
  float sweep = image.fillAmount() * 360.0f;
  // Angles are measured from the start along the fill direction. The corners inside the sweep are
  // added because a straight edge between start and end would cut them off.
  std::vector<float> angles{0};
  for (float corner = 45; corner < 360; corner += 90) {
    // Corners of the square, measured from the start along the fill direction.
    float rel = std::fmod(dir * (corner - start) + 720.0f, 360.0f);
    // Filling half clockwise from the top, start 90 and sweep 180, the corners at 45 and 315
    // degrees lie at 45 and 135 and are kept; those at 135 and 225 lie at 315 and 225 and are not.
    if (rel > 0 && rel < sweep) angles.push_back(rel);
  }
  angles.push_back(sweep);
  // Corners are found counter-clockwise, so a clockwise fill collects them in reverse. The fan
  // needs them in sweep order.
  std::sort(angles.begin(), angles.end());
  Vec2 centre = r.center();
  auto vertex = [&](float nx, float ny) {
    Vec2 canvas = turns.Map({centre.x + nx * r.width * 0.5f, centre.y + ny * r.height * 0.5f});
    Vec2 p = viewport_.CanvasToPixel(canvas);
    SDL_Vertex v;
    v.position = {p.x, p.y};
    v.color = {tint.r, tint.g, tint.b, tint.a};
    // Texture rows run down, so y is inverted: the upper left corner (-1, 1) reads from (0, 0).
    v.tex_coord = {(nx + 1) * 0.5f, 1 - (ny + 1) * 0.5f};
    return v;
  };
  std::vector<SDL_Vertex> vertices{vertex(0, 0)};
  for (float rel : angles) {
    float a = (start + dir * rel) * kDegToRad;
    float cx = std::cos(a), cy = std::sin(a);
    // Stretches the unit direction to the edge of the square. At 45 degrees both parts are 0.707,
    // t is 1.414, and the point lands on the corner (1, 1).
    float t = 1 / std::max(std::fabs(cx), std::fabs(cy));
    vertices.push_back(vertex(cx * t, cy * t));
  }
  std::vector<int> indices;
  // Neighbouring edge points form a triangle with the centre, vertex 0. Four angles make five
  // vertices and three triangles.
  for (size_t i = 1; i + 1 < vertices.size(); ++i)
    indices.insert(indices.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
  DrawOp op;
  op.kind = DrawOp::Kind::Fan;
  op.texture = texture;
  // The fan bypasses Copy, so the clip is attached here; rotation and tint are already in the
  // vertices.
  op.clip = {clip_[0], clip_[1], clip_[2], clip_[3]};
  op.vertices = std::move(vertices);
  op.indices = std::move(indices);
  ops_.push_back(std::move(op));
  ++stats_.quads;
}

// Returns the cached texture of a text, rendering it on the first request. `width` and `height`
// receive its size in pixels.
SDL_Texture* FrameRenderer::TextTexture(const ui::Text& text, const TextRenderer::Style& style, int& width,
                                        int& height) {
  std::string key = text.text;
  key += '\x1f';
  // Covers what changes the pixels. Size counts in eighths of a pixel, so 24 at scale 1.5 is
  // stored as 288. The alpha is left out because it is applied when drawing, which lets a fading
  // text keep one texture.
  key += std::to_string(static_cast<int>(std::lround(style.fontSize * style.scale * 8))) + ',' +
         std::to_string(style.bold) + std::to_string(style.rich) + ',' +
         std::to_string(static_cast<int>(std::lround(style.wrapWidth))) + ',' +
         std::to_string(static_cast<int>(style.alignX * 2)) + ',' + std::to_string(Byte(style.color.r)) + ',' +
         std::to_string(Byte(style.color.g)) + ',' + std::to_string(Byte(style.color.b));
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    CachedText entry;
    ++stats_.textRenders;
    if (SDL_Surface* s = textRenderer_.Render(text.text, style)) {
      entry.texture = SDL_CreateTextureFromSurface(renderer_, s);
      entry.width = s->w;
      entry.height = s->h;
      SDL_FreeSurface(s);
      if (entry.texture) {
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
      }
    }
    // A failed rendering is stored as well, without a texture, so it is not tried again in every
    // frame while the text stays in use.
    it = texts_.emplace(std::move(key), entry).first;
  }
  it->second.lastUsed = frame_;
  width = it->second.width;
  height = it->second.height;
  return it->second.texture;
}

void FrameRenderer::DrawText(const ui::Text& text, float alpha) {
  if (text.text.empty()) return;
  Rect r = text.canvasRect();
  auto clip = text.clipRect();
  if (clip && (clip->width <= 0 || clip->height <= 0)) return;
  float k = 1;
  // The vertical scale alone sets the letter size. The rectangle already is in canvas units, so
  // the wrap width takes just the viewport's scale.
  if (auto* rt = text.rectTransform()) k = std::fabs(rt->canvasMap().scale.y);
  if (k <= 0) return;
  TextRenderer::Style style;
  style.fontSize = static_cast<float>(text.fontSize);
  style.scale = viewport_.scale * k;
  style.bold = text.bold;
  style.rich = text.richText;
  style.wrapWidth = r.width * viewport_.scale;
  style.alignX = ui::HorizontalFraction(text.alignment);
  style.color = text.color;
  int w = 0, h = 0;
  SDL_Texture* texture = TextTexture(text, style, w, h);
  if (!texture) return;
  SetClip(clip ? &*clip : nullptr);
  // The block of lines sits in the rectangle by the alignment; it may overflow it.
  float bw = w / viewport_.scale, bh = h / viewport_.scale;
  // The fraction shares out the spare width: a block of 120 in a rectangle of 200 at 0.5 starts 40
  // from the left.
  float x = r.x + (r.width - bw) * ui::HorizontalFraction(text.alignment);
  // A block taller than its rectangle makes the spare height negative and sticks out: 140 in 100
  // at 0.5 starts 20 above the top edge.
  float top = r.y + r.height - (r.height - bh) * ui::FractionFromTop(text.alignment);
  Rect block{x, top - bh, bw, bh};
  // Whole pixels keep glyphs crisp when nothing turns them.
  Turns turns = Turns::Of(*text.gameObject());
  if (!turns.any()) {
    // The upper left corner is snapped, since that is where the texture's first pixel goes; the
    // block's height then gives the lower edge.
    Vec2 p = viewport_.CanvasToPixel({block.x, block.y + block.height});
    Vec2 snapped{std::round(p.x), std::round(p.y)};
    Vec2 back = viewport_.PixelToCanvas(snapped);
    block.x = back.x;
    block.y = back.y - block.height;
  }
  // Drawn with white because the text colour is already in the texture, which leaves the alpha to
  // apply.
  Copy(texture, nullptr, block, turns, {255, 255, 255, Byte(alpha)});
  ++stats_.texts;
}

}  // namespace engine::sdl
