// The fonts texts are drawn with, found through fontconfig: a friendly rounded Latin face when
// one is installed, then Noto Sans CJK (which also covers Latin, Simplified and Traditional
// Chinese; WenQuanYi Micro Hei or any font fontconfig offers for Chinese as a fallback). The
// face is chosen glyph by glyph: the first family that provides a character draws it.
// Opened fonts are cached by family, weight, style and pixel size and live as long as the
// library. Needs an SdlSystem alive for the whole life of the library. Main thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

class FontLibrary {
 public:
  struct FontFile {
    std::string path;
    long index = 0;  // face within a collection (.ttc)
  };
  struct Family {
    std::string name;
    FontFile regular;
    FontFile bold;  // path empty: bold is drawn by emboldening the regular face
  };
  struct Options {
    bool friendlyLatin = true;  // false: Latin text uses the CJK family too
  };

  FontLibrary() : FontLibrary(Options{}) {}
  explicit FontLibrary(Options options);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // Families in the order they are tried for each glyph.
  const std::vector<Family>& families() const { return families_; }
  bool usable() const { return !families_.empty(); }

  // The family index that draws `cp`: the first that provides it, else 0 (its missing-glyph box).
  int FamilyFor(char32_t cp);
  // True when some family provides `cp`.
  bool Provides(char32_t cp);
  // The characters of `utf8` that no family provides (line breaks and other controls are skipped).
  std::vector<char32_t> MissingGlyphs(std::string_view utf8);

  // The font of family `family` at `px` pixels with TTF_STYLE_* `style` (bold picks the bold
  // file when there is one); nullptr when it cannot be opened.
  TTF_Font* Font(int family, int px, int style);

 private:
  bool ProvidedBy(int family, char32_t cp);
  bool fontconfig_ = false;
  std::vector<Family> families_;
  std::map<std::tuple<int, int, int>, TTF_Font*> fonts_;
  std::vector<TTF_Font*> probes_;               // one small font per family for coverage questions
  std::unordered_map<char32_t, int> familyOf_;  // -1: provided by none
};

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace engine::sdl
