/*
 * Picks font files through fontconfig, decides which of them draws a character and opens them at
 * the sizes asked for. The constructor settles the list of families once and opens a small probe
 * font for each, so families_ and probes_ share their indices. Callers take an index from
 * FamilyFor and pass it to Font; both remember their answers, failures included. The UTF-8 helpers
 * convert between byte strings and the code points these lookups work on.
 */
#include "engine/sdl/FontLibrary.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <optional>

#include "engine/Log.h"

namespace engine::sdl {
namespace {

// Rounded, friendly faces for Latin text, in order of preference.
const char* const kLatinFamilies[] = {"Quicksand", "Nunito", "Comfortaa", "Fredoka", "Baloo 2", "Varela Round"};
// Faces with Latin and both Chinese scripts.
const char* const kCjkFamilies[] = {"Noto Sans CJK SC", "Noto Sans CJK TC", "Source Han Sans SC", "WenQuanYi Micro Hei",
                                    "WenQuanYi Zen Hei"};

int g_libraries = 0;  // fontconfig is shut down when the last library goes

// Fontconfig answers with its nearest font even when the requested family is not installed, so the
// name has to be checked. A font may carry several family names, and a match with one is enough.
bool FamilyMatches(FcPattern* font, const char* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) return true;
  return false;
}

// The file of `family` at `weight`; with `anyFamily` whatever fontconfig offers for the pattern.
std::optional<FontLibrary::FontFile> Match(const char* family, int weight, const char* lang, bool anyFamily,
                                           std::string* matchedName = nullptr) {
  FcPattern* pattern = FcPatternCreate();
  if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (lang) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Both substitution steps have to run before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!font) return std::nullopt;
  std::optional<FontLibrary::FontFile> out;
  FcChar8* file = nullptr;
  int index = 0, gotWeight = 0;
  // A bold request is accepted from demibold upwards. If fontconfig offers a regular face instead,
  // the match is refused, the family keeps an empty bold path, and Font emboldens the regular
  // file.
  bool weightOk = FcPatternGetInteger(font, FC_WEIGHT, 0, &gotWeight) == FcResultMatch &&
                  (weight < FC_WEIGHT_BOLD || gotWeight >= FC_WEIGHT_DEMIBOLD);
  // `anyFamily` is tested first, so a null family name never reaches the comparison.
  if ((anyFamily || FamilyMatches(font, family)) && weightOk &&
      FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // The path is copied into a string here because fontconfig's text belongs to `font`, which is
    // destroyed below.
    out = FontLibrary::FontFile{reinterpret_cast<const char*>(file), index};
    FcChar8* name = nullptr;
    if (matchedName && FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch)
      *matchedName = reinterpret_cast<const char*>(name);
  }
  FcPatternDestroy(font);
  return out;
}

// A family needs a regular face to count as found; a missing bold face is tolerated.
std::optional<FontLibrary::Family> FindFamily(const char* name) {
  auto regular = Match(name, FC_WEIGHT_REGULAR, nullptr, false);
  if (!regular) return std::nullopt;
  FontLibrary::Family f{name, *regular, {}};
  if (auto bold = Match(name, FC_WEIGHT_BOLD, nullptr, false)) f.bold = *bold;
  return f;
}

}  // namespace

// Reads the sequence length from the lead byte, then adds six bits per continuation byte. C3 A9
// starts with 0x03, and 0x03 << 6 | 0x29 gives U+00E9.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    // A sequence cut off by the end of the string is malformed, and testing here keeps the loop
    // from reading past it.
    bool ok = extra >= 0 && i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Skips a single byte, so a valid character after a broken lead byte survives: C3 41 decodes
    // to U+FFFD and then 'A'.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Chooses the shortest form for the code point. U+20AC takes three bytes, E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

FontLibrary::FontLibrary(Options options) {
  // After a failure families_ stays empty: usable() is false and Font returns nullptr for every
  // index.
  if (!FcInit()) {
    Log::Error("fontconfig could not start; texts will not be drawn");
    return;
  }
  // Counted after a successful start and noted in fontconfig_, so the destructor gives back just
  // what this library took.
  ++g_libraries;
  fontconfig_ = true;
  if (options.friendlyLatin)
    for (const char* name : kLatinFamilies)
      if (auto f = FindFamily(name)) {
        // The first installed Latin face ends the search. Being ahead of the CJK family in the
        // list, it draws the characters both provide.
        families_.push_back(*f);
        break;
      }
  bool cjk = false;
  for (const char* name : kCjkFamilies)
    if (auto f = FindFamily(name)) {
      families_.push_back(*f);
      cjk = true;
      break;
    }
  if (!cjk) {
    std::string matched;
    // The last resort accepts whatever fontconfig proposes for Chinese and leaves the bold path
    // empty.
    if (auto any = Match(nullptr, FC_WEIGHT_REGULAR, "zh-cn", true, &matched)) {
      Log::Warning("no Noto Sans CJK font is installed (Debian: fonts-noto-cjk); Chinese texts use \"" + matched +
                   "\"");
      families_.push_back({matched, *any, {}});
    }
  }
  // Open one small font per family to answer coverage questions; drop families that fail.
  std::vector<Family> kept;
  for (const Family& f : families_) {
    TTF_Font* probe = TTF_OpenFontIndex(f.regular.path.c_str(), 16, f.regular.index);
    if (!probe) {
      Log::Warning("the font " + f.regular.path + " cannot be opened: " + TTF_GetError());
      continue;
    }
    // Family and probe are added together, which keeps their indices equal when a family is
    // dropped.
    kept.push_back(f);
    probes_.push_back(probe);
  }
  families_ = std::move(kept);
  if (families_.empty()) Log::Error("no usable font was found; texts will not be drawn");
}

FontLibrary::~FontLibrary() {
  for (auto& [key, font] : fonts_)
    if (font) TTF_CloseFont(font);
  for (TTF_Font* p : probes_) TTF_CloseFont(p);
  if (fontconfig_ && --g_libraries == 0) FcFini();
}

bool FontLibrary::ProvidedBy(int family, char32_t cp) {
  return TTF_GlyphIsProvided32(probes_[static_cast<size_t>(family)], static_cast<Uint32>(cp)) != 0;
}

// Returns 0 for a character no family has, but stores -1, so the miss is remembered and Provides
// can tell it from a real hit on family 0.
int FontLibrary::FamilyFor(char32_t cp) {
  if (auto it = familyOf_.find(cp); it != familyOf_.end()) return it->second < 0 ? 0 : it->second;
  int found = -1;
  for (int i = 0; i < static_cast<int>(families_.size()) && found < 0; ++i)
    if (ProvidedBy(i, cp)) found = i;
  familyOf_[cp] = found;
  return found < 0 ? 0 : found;
}

bool FontLibrary::Provides(char32_t cp) {
  if (families_.empty()) return false;
  // Called to fill the cache entry; its return value of 0 could mean either a hit or a miss.
  FamilyFor(cp);
  return familyOf_[cp] >= 0;
}

// Lists a missing character once, in order of first appearance.
std::vector<char32_t> FontLibrary::MissingGlyphs(std::string_view utf8) {
  std::vector<char32_t> missing;
  for (char32_t cp : DecodeUtf8(utf8)) {
    if (cp < 0x20 || cp == 0x7F) continue;
    if (!Provides(cp) && std::find(missing.begin(), missing.end(), cp) == missing.end()) missing.push_back(cp);
  }
  return missing;
}

TTF_Font* FontLibrary::Font(int family, int px, int style) {
  if (family < 0 || family >= static_cast<int>(families_.size())) return nullptr;
  // Clamped before the key is built, so sizes 0 and 1 share one opened font.
  px = std::clamp(px, 1, 1024);
  auto key = std::make_tuple(family, px, style);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const Family& f = families_[static_cast<size_t>(family)];
  // With a real bold file the bold style bit is removed further down, or SDL_ttf would embolden a
  // face that is already bold.
  bool boldFile = (style & TTF_STYLE_BOLD) && !f.bold.path.empty();
  const FontFile& file = boldFile ? f.bold : f.regular;
  TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), px, file.index);
  if (!font) {
    Log::Warning("the font " + file.path + " cannot be opened: " + TTF_GetError());
  } else {
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    TTF_SetFontStyle(font, boldFile ? (style & ~TTF_STYLE_BOLD) : style);
  }
  // A failed open is stored as nullptr too, so the same request does not reopen the file or repeat
  // the warning.
  fonts_[key] = font;
  return font;
}

}  // namespace engine::sdl
