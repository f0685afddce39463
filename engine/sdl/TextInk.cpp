/*
 * Measures where a text's visible pixels fall by rendering it, scanning the surface for
 * sufficiently opaque pixels, and mapping their bounds back into the element's rectangle. The scan
 * works in surface pixels with y downwards, the result in canvas units with y upwards.
 */
#include "engine/sdl/TextInk.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/sdl/TextRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::sdl {
namespace {

// Faint antialiasing fringes are not counted as glyphs.
constexpr uint32_t kInkAlpha = 48;

}  // namespace

std::optional<Rect> TextInk(TextRenderer& renderer, const ui::Text& text) {
  if (text.text.empty()) return std::nullopt;
  Rect r = text.canvasRect();
  float k = 1;
  // A mirrored element has a negative scale; only its size matters for the font.
  if (auto* rt = text.rectTransform()) k = std::fabs(rt->canvasMap().scale.y);
  if (k <= 0) return std::nullopt;
  TextRenderer::Style style;
  style.fontSize = static_cast<float>(text.fontSize);
  style.scale = k;
  style.bold = text.bold;
  style.rich = text.richText;
  style.wrapWidth = r.width;
  style.alignX = ui::HorizontalFraction(text.alignment);
  SDL_Surface* s = renderer.Render(text.text, style);
  if (!s) return std::nullopt;
  // The bounds start inside out, so the first inked pixel sets all four; maxX still at -1 means
  // there was none.
  int minX = s->w, minY = s->h, maxX = -1, maxY = -1;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      if ((row[x] >> 24) < kInkAlpha) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  SDL_UnlockSurface(s);
  float w = static_cast<float>(s->w), h = static_cast<float>(s->h);
  SDL_FreeSurface(s);
  if (maxX < 0) return std::nullopt;
  // The block of lines sits in the rectangle by the alignment, as it is drawn.
  float x = r.x + (r.width - w) * ui::HorizontalFraction(text.alignment);
  float top = r.y + r.height - (r.height - h) * ui::FractionFromTop(text.alignment);
  // The lower edge is below the last inked row, hence the + 1. With top 100 and rows 3 to 12
  // inked, y is 87 and the height 10.
  return Rect{x + minX, top - (maxY + 1), static_cast<float>(maxX - minX + 1), static_cast<float>(maxY - minY + 1)};
}

}  // namespace engine::sdl
