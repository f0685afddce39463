// TextRenderer: lays texts out and draws them into surfaces. A text is split into rich-text
// runs (RichText.h), each character is drawn by the first font family that provides it
// (FontLibrary), and lines wrap between words and between CJK characters (never before
// closing punctuation such as "，" or ")", nor after opening punctuation) to the wrap width.
// "\n" (or "\r\n") breaks a line. A word longer than the wrap width overflows it.
// Holds a reference to the FontLibrary, which must outlive it. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

struct SDL_Surface;

namespace engine::sdl {

class FontLibrary;

class TextRenderer {
 public:
  struct Style {
    float fontSize = 40;  // canvas units
    float scale = 1;      // output pixels per canvas unit
    bool bold = false;
    bool rich = true;
    float wrapWidth = 0;           // pixels; 0 or less: lines break only at "\n"
    float alignX = 0.5f;           // where each line sits in the block: 0 left, 0.5 centre, 1 right
    Color color = Color::black();  // of the runs without a colour of their own; alpha is not applied
  };
  struct Size {
    int width = 0, height = 0, lines = 0;
  };

  explicit TextRenderer(FontLibrary& fonts) : fonts_(fonts) {}

  // The text drawn into a new ARGB8888 surface (straight alpha), as tall as its lines and as
  // wide as the widest; nullptr when there is nothing to draw. The caller frees it.
  SDL_Surface* Render(std::string_view text, const Style& style);
  // The size Render would give, without drawing.
  Size Measure(std::string_view text, const Style& style);
  // The characters of each line as laid out (markup removed), top first.
  std::vector<std::string> Lines(std::string_view text, const Style& style);

 private:
  FontLibrary& fonts_;
};

}  // namespace engine::sdl
