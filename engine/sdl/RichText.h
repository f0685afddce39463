// The markup a Text may carry, split into runs of one style: <b>, <i>, <color=#rrggbb>,
// <color=#rrggbbaa> or a colour name, <size=n> (canvas units), each closed by its </tag>.
// Tags nest; a closing tag ends the latest open tag of its kind. Unknown tags, malformed ones
// and closing tags with nothing open stay in the text as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine::sdl {

struct TextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool hasColor = false;
  Color color;
  float size = 0;  // 0: the Text's own font size
  bool operator==(const TextRun&) const = default;
};

// With `rich` false the whole string is one plain run. Empty runs are left out.
std::vector<TextRun> ParseRichText(std::string_view text, bool rich);

}  // namespace engine::sdl
