/*
 * Lays text out into lines and draws them onto one ARGB surface. Layout turns the markup's runs
 * into a flat list of characters, each with its font and colour, then breaks that list into ranges
 * and makes each range a Line of same-looking pieces. Measure, Lines and Render all build the same
 * Layout, so for equal text and style they agree on where lines break. Render then composites the
 * pieces one by one, lined up on a shared baseline.
 */
#include "engine/sdl/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/sdl/FontLibrary.h"
#include "engine/sdl/RichText.h"

namespace engine::sdl {
namespace {

bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

bool IsClosing(char32_t c) {
  static const std::u32string kClosing = U",.!?:;)]}%，。、！？：；）」』】〉》〕…％";
  return kClosing.find(c) != std::u32string::npos;
}

bool IsOpening(char32_t c) {
  static const std::u32string kOpening = U"([{（「『【〈《〔";
  return kOpening.find(c) != std::u32string::npos;
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// One character after markup is resolved; a newline has no font, as it only ends a line.
struct Char {
  char32_t cp;
  TTF_Font* font;
  SDL_Color color;
};

// Consecutive characters drawn in one call: same font and colour.
struct Piece {
  TTF_Font* font;
  SDL_Color color;
  std::string utf8;
  int width = 0;
  // True while the piece holds nothing but spaces; it then takes up width but is not drawn.
  bool blank = true;
};

struct Line {
  std::vector<Piece> pieces;
  int width = 0;
  int ascent = 0, descent = 0, skip = 0;
  // The larger of the two, so a font whose line skip is less than its ascent plus descent does not
  // have its lines overlap.
  int height() const { return std::max(skip, ascent + descent); }
};

SDL_Color ToSdl(const Color& c, float alpha) {
  auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {b(c.r), b(c.g), b(c.b), b(alpha)};
}

// A missing font or a failed measurement counts as no width.
int TextWidth(TTF_Font* font, const std::string& s) {
  int w = 0, h = 0;
  if (!font || s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
  return w;
}

bool SameLook(const Char& a, const Char& b) {
  return a.font == b.font && a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
         a.color.a == b.color.a;
}

// Measures whole runs of one look rather than single characters, since kerning can make a run
// differ from the sum of its letters. The runs split where MakeLine splits its pieces, so the wrap
// test matches the width of the finished line.
int WidthOf(const std::vector<Char>& chars, size_t from, size_t to) {
  int width = 0;
  std::string run;
  for (size_t i = from; i < to; ++i) {
    AppendUtf8(run, chars[i].cp == U'\t' ? U' ' : chars[i].cp);
    if (i + 1 == to || !SameLook(chars[i], chars[i + 1])) {
      width += TextWidth(chars[i].font, run);
      run.clear();
    }
  }
  return width;
}

class Layout {
 public:
  Layout(FontLibrary& fonts, std::string_view text, const TextRenderer::Style& style) : fonts_(fonts) {
    // Sizes are whole pixels and at least 1, however small the scale: size 14 at scale 1.5 gives
    // 21.
    basePx_ = std::max(1, static_cast<int>(std::lround(style.fontSize * style.scale)));
    int baseStyle = style.bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL;
    baseFont_ = fonts_.Font(0, basePx_, baseStyle);
    for (const TextRun& run : ParseRichText(text, style.rich)) {
      int px = run.size > 0 ? std::max(1, static_cast<int>(std::lround(run.size * style.scale))) : basePx_;
      int ttfStyle = (style.bold || run.bold ? TTF_STYLE_BOLD : 0) | (run.italic ? TTF_STYLE_ITALIC : 0);
      // A colour tag keeps its own alpha; the base colour is drawn at full alpha whatever its own.
      SDL_Color color = run.hasColor ? ToSdl(run.color, run.color.a) : ToSdl(style.color, 1);
      for (char32_t cp : DecodeUtf8(run.text)) {
        if (cp == U'\r') continue;
        // The family is chosen for each character, so one run of markup may use several fonts and
        // end up as several pieces.
        TTF_Font* font = cp == U'\n' ? nullptr : fonts_.Font(fonts_.FamilyFor(cp), px, ttfStyle);
        chars_.push_back({cp, font, color});
      }
    }
    Break(style.wrapWidth);
  }

  std::vector<Line> lines;

 private:
  // Needs i of at least 1. The order of the tests matters: spaces decide first, then punctuation
  // overrides the CJK rule. In 你好。 a line may break between 你 and 好, but not before the full stop.
  bool BreakBefore(size_t i) const {
    char32_t prev = chars_[i - 1].cp, cur = chars_[i].cp;
    if (IsSpace(cur)) return false;
    if (IsSpace(prev)) return true;
    if (IsClosing(cur) || IsOpening(prev)) return false;
    return IsCjk(cur) || IsCjk(prev);
  }

  // Greedy filling: words (up to a break opportunity, trailing spaces included) go on a
  // line while they fit; spaces at the end of a wrapped line are dropped.
  void Break(float wrapWidth) {
    size_t lineStart = 0;
    size_t i = 0;
    std::vector<std::pair<size_t, size_t>> ranges;
    while (i < chars_.size()) {
      if (chars_[i].cp == U'\n') {
        // The newline belongs to neither range; two in a row give an empty range, and so an empty
        // line.
        ranges.emplace_back(lineStart, i);
        lineStart = ++i;
        continue;
      }
      size_t end = i + 1;
      while (end < chars_.size() && chars_[end].cp != U'\n' && !BreakBefore(end)) ++end;
      // Trailing spaces are left out of the fit test, so a word that just fits is not pushed down
      // by the space after it.
      size_t content = end;
      while (content > i && IsSpace(chars_[content - 1].cp)) --content;
      // With a wrap width of 50, words of 20, 20 and 15 and spaces of 5, the second word ends at
      // 45 and stays, the third would end at 65 and starts a new line. A word wider than the line
      // is not split: at the line's start it is placed whole.
      if (wrapWidth > 0 && i > lineStart && WidthOf(chars_, lineStart, content) > wrapWidth) {
        ranges.emplace_back(lineStart, i);
        lineStart = i;
      }
      i = end;
    }
    // Added even when empty, so text ending in a newline has an empty last line.
    ranges.emplace_back(lineStart, chars_.size());
    for (auto [from, to] : ranges) {
      // Only a range ended by wrapping loses its trailing spaces; those before a newline or at the
      // end of the text count towards the width.
      bool wrapped = to < chars_.size() && chars_[to].cp != U'\n';
      if (wrapped)
        while (to > from && IsSpace(chars_[to - 1].cp)) --to;
      lines.push_back(MakeLine(from, to));
    }
  }

  Line MakeLine(size_t from, size_t to) {
    Line line;
    for (size_t i = from; i < to; ++i) {
      const Char& c = chars_[i];
      // The empty test comes first: it keeps chars_[i - 1] from being read at index 0 and starts
      // each line with a piece of its own.
      if (line.pieces.empty() || line.pieces.back().font != c.font || !SameLook(chars_[i - 1], c))
        line.pieces.push_back({c.font, c.color, {}});
      AppendUtf8(line.pieces.back().utf8, c.cp == U'\t' ? U' ' : c.cp);
      if (!IsSpace(c.cp)) line.pieces.back().blank = false;
    }
    std::vector<TTF_Font*> used;
    for (Piece& p : line.pieces) {
      p.width = TextWidth(p.font, p.utf8);
      line.width += p.width;
      used.push_back(p.font);
    }
    // An empty line takes its height from the base font.
    if (used.empty()) used.push_back(baseFont_);
    for (TTF_Font* f : used) {
      if (!f) continue;
      line.ascent = std::max(line.ascent, TTF_FontAscent(f));
      // SDL_ttf gives the descent as a negative number below the baseline.
      line.descent = std::max(line.descent, -TTF_FontDescent(f));
      line.skip = std::max(line.skip, TTF_FontLineSkip(f));
    }
    return line;
  }

  FontLibrary& fonts_;
  int basePx_ = 1;
  TTF_Font* baseFont_ = nullptr;
  std::vector<Char> chars_;
};

// Straight-alpha "over" of an ARGB8888 surface onto another at (x, y), clipped to the target.
void Composite(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  for (int sy = 0; sy < src->h; ++sy) {
    int dy = y + sy;
    if (dy < 0 || dy >= dst->h) continue;
    auto* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + sy * src->pitch);
    auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + dy * dst->pitch);
    for (int sx = 0; sx < src->w; ++sx) {
      int dx = x + sx;
      if (dx < 0 || dx >= dst->w) continue;
      Uint32 sp = s[sx];
      Uint32 sa = sp >> 24;
      if (sa == 0) continue;
      Uint32 dp = d[dx];
      Uint32 da = dp >> 24;
      // An opaque source, or a target with nothing in it yet, needs no mixing.
      if (sa == 255 || da == 0) {
        d[dx] = sp;
        continue;
      }
      // The target's share after the source covers it. Source alpha 128 over an opaque pixel keeps
      // 127, so the result is 255, and channels 200 over 100 mix to (25600 + 12700) / 255 = 150.
      // The divisor cannot be 0, as a source alpha of 0 was skipped above.
      Uint32 keep = da * (255 - sa) / 255;
      Uint32 oa = sa + keep;
      auto mix = [&](int shift) {
        Uint32 sc = sp >> shift & 0xff, dc = dp >> shift & 0xff;
        return ((sc * sa + dc * keep) / oa) << shift;
      };
      d[dx] = oa << 24 | mix(16) | mix(8) | mix(0);
    }
  }
}

}  // namespace

TextRenderer::Size TextRenderer::Measure(std::string_view text, const Style& style) {
  Size size;
  if (!fonts_.usable() || text.empty()) return size;
  Layout layout(fonts_, text, style);
  for (const Line& l : layout.lines) {
    size.width = std::max(size.width, l.width);
    size.height += l.height();
  }
  size.lines = static_cast<int>(layout.lines.size());
  return size;
}

// Returns the text as drawn: markup is gone, tabs are spaces, and spaces dropped at a wrap are
// missing.
std::vector<std::string> TextRenderer::Lines(std::string_view text, const Style& style) {
  std::vector<std::string> out;
  if (!fonts_.usable() || text.empty()) return out;
  Layout layout(fonts_, text, style);
  for (const Line& l : layout.lines) {
    std::string line;
    for (const Piece& p : l.pieces) line += p.utf8;
    out.push_back(std::move(line));
  }
  return out;
}

// The caller owns the surface and frees it. Text of spaces and newlines alone gives nullptr,
// although Measure still reports a size for it.
SDL_Surface* TextRenderer::Render(std::string_view text, const Style& style) {
  if (!fonts_.usable() || text.empty()) return nullptr;
  Layout layout(fonts_, text, style);
  int width = 0, height = 0;
  bool ink = false;
  for (const Line& l : layout.lines) {
    width = std::max(width, l.width);
    height += l.height();
    for (const Piece& p : l.pieces) ink = ink || (!p.blank && p.font);
  }
  if (!ink || width <= 0 || height <= 0) return nullptr;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  // Composite reads the target's alpha, so the surface must start fully transparent.
  SDL_FillRect(out, nullptr, 0);
  int top = 0;
  for (const Line& l : layout.lines) {
    // Each line is aligned within the widest one: a line of 60 in a width of 100 starts at 20 when
    // alignX is 0.5.
    int x = static_cast<int>(std::lround((width - l.width) * std::clamp(style.alignX, 0.0f, 1.0f)));
    for (const Piece& p : l.pieces) {
      if (!p.blank && p.font) {
        if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(p.font, p.utf8.c_str(), p.color)) {
          SDL_Surface* argb = glyphs->format->format == SDL_PIXELFORMAT_ARGB8888
                                  ? glyphs
                                  : SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
          // Lowers smaller fonts onto the line's baseline: with a line ascent of 30 and a font
          // ascent of 12, the piece starts 18 pixels down.
          if (argb) Composite(argb, out, x, top + l.ascent - TTF_FontAscent(p.font));
          if (argb && argb != glyphs) SDL_FreeSurface(argb);
          SDL_FreeSurface(glyphs);
        }
      }
      // Advances for blank or undrawn pieces too, so that what follows keeps its place.
      x += p.width;
    }
    top += l.height();
  }
  return out;
}

}  // namespace engine::sdl
