/*
 * Splits marked-up text into runs in a single pass from left to right. Plain characters gather in
 * a current run; a recognised tag flushes that run, then changes the style for what follows. A
 * stack of open tags remembers the style before each one, so that a closing tag can put its own
 * property back. Whatever fails to parse as a tag falls through as ordinary text.
 */
#include "engine/sdl/RichText.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace engine::sdl {
namespace {

struct Named {
  const char* name;
  unsigned rgb;
};
const Named kColours[] = {{"black", 0x000000}, {"white", 0xffffff}, {"red", 0xff0000},     {"green", 0x008000},
                          {"lime", 0x00ff00},  {"blue", 0x0000ff},  {"yellow", 0xffff00},  {"orange", 0xffa500},
                          {"cyan", 0x00ffff},  {"aqua", 0x00ffff},  {"magenta", 0xff00ff}, {"purple", 0x800080},
                          {"brown", 0xa52a2a}, {"grey", 0x808080},  {"gray", 0x808080},    {"silver", 0xc0c0c0},
                          {"navy", 0x000080},  {"teal", 0x008080},  {"olive", 0x808000},   {"maroon", 0x800000}};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Takes off one pair of matching quotes; a lone or mismatched quote stays and makes the value fail
// later.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::optional<Color> ParseColour(std::string_view v) {
  v = Unquote(v);
  if (!v.empty() && v[0] == '#') {
    std::string hex(v.substr(1));
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // strtoul would accept a sign or a 0x prefix, so each character is checked first.
    for (char c : hex)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    unsigned long n = std::strtoul(hex.c_str(), nullptr, 16);
    // Six digits get full alpha, so both forms unpack alike: ff8000 becomes ff8000ff.
    if (hex.size() == 6) n = n << 8 | 0xff;
    return Color{(n >> 24 & 0xff) / 255.0f, (n >> 16 & 0xff) / 255.0f, (n >> 8 & 0xff) / 255.0f, (n & 0xff) / 255.0f};
  }
  std::string name = Lower(v);
  for (const Named& c : kColours)
    if (name == c.name)
      return Color{(c.rgb >> 16 & 0xff) / 255.0f, (c.rgb >> 8 & 0xff) / 255.0f, (c.rgb & 0xff) / 255.0f, 1};
  return std::nullopt;
}

std::optional<float> ParseSize(std::string_view v) {
  std::string s(Unquote(v));
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  float f = std::strtof(s.c_str(), &end);
  // The whole value must be a number, so 12px is refused. Writing the test as !(f > 0) refuses NaN
  // as well as zero and negatives.
  if (*end != '\0' || !(f > 0) || f > 1000) return std::nullopt;
  return f;
}

enum class Kind { Bold, Italic, Colour, Size };

struct Open {
  Kind kind;
  TextRun style;  // the style in force before this tag
};

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, bool rich) {
  std::vector<TextRun> runs;
  if (!rich) {
    if (text.empty()) return runs;
    TextRun plain;
    plain.text = std::string(text);
    runs.push_back(std::move(plain));
    return runs;
  }
  TextRun current;
  std::vector<Open> open;
  // Only the text is cleared; the style carries on into the next run. Empty text adds no run, so
  // adjacent tags leave none behind.
  auto flush = [&] {
    if (current.text.empty()) return;
    runs.push_back(current);
    current.text.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    // A '<' with no '>' anywhere after it is an ordinary character.
    size_t close = text[i] == '<' ? text.find('>', i + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      current.text += text[i++];
      continue;
    }
    std::string_view tag = text.substr(i + 1, close - i - 1);
    bool closing = !tag.empty() && tag[0] == '/';
    std::string_view body = closing ? tag.substr(1) : tag;
    size_t eq = body.find('=');
    std::string name = Lower(body.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
    std::optional<Kind> kind;
    if (name == "b") kind = Kind::Bold;
    if (name == "i") kind = Kind::Italic;
    if (name == "color") kind = Kind::Colour;
    if (name == "size") kind = Kind::Size;
    bool handled = false;
    if (kind && closing && eq == std::string_view::npos) {
      // Searches from the newest tag down. In <b>x<i>y</b>z the </b> passes over the italic tag,
      // and the runs are x bold, y bold italic, z italic only.
      for (size_t k = open.size(); k-- > 0;) {
        if (open[k].kind != *kind) continue;
        flush();
        // Undo this tag alone: the styles of tags opened after it stay.
        TextRun before = open[k].style;
        switch (*kind) {
          case Kind::Bold:
            current.bold = before.bold;
            break;
          case Kind::Italic:
            current.italic = before.italic;
            break;
          case Kind::Colour:
            current.hasColor = before.hasColor;
            current.color = before.color;
            break;
          case Kind::Size:
            current.size = before.size;
            break;
        }
        open.erase(open.begin() + static_cast<long>(k));
        handled = true;
        break;
      }
    } else if (kind && !closing) {
      // Changes go to a copy, so a tag with a bad value leaves the current style untouched.
      TextRun next = current;
      bool bare = eq == std::string_view::npos;
      // Bold and italic take no value: <b=1> is not handled and stays in the text.
      if (*kind == Kind::Bold && bare) next.bold = handled = true;
      if (*kind == Kind::Italic && bare) next.italic = handled = true;
      if (*kind == Kind::Colour)
        if (auto c = ParseColour(value)) {
          next.hasColor = true;
          next.color = *c;
          handled = true;
        }
      if (*kind == Kind::Size)
        if (auto s = ParseSize(value)) {
          next.size = *s;
          handled = true;
        }
      if (handled) {
        // Flushed before the tag is pushed, so the text so far keeps its old style and the saved
        // style holds no text.
        flush();
        open.push_back({*kind, current});
        next.text.clear();
        current = next;
      }
    }
    if (!handled) {
      // Only the '<' is consumed, not everything up to the '>'. In "1 < 2 <b>x</b>" the first '<'
      // pairs with the '>' of <b>, fails, and <b> is still found afterwards.
      current.text += text[i++];  // not markup: keep the '<' and read on after it
      continue;
    }
    i = close + 1;
  }
  flush();
  return runs;
}

}  // namespace engine::sdl
