// Texts: every text of the language table is covered by the fonts found, rich-text markup,
// per-glyph font choice and line breaking.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sstream>

#include "SdlTestSupport.h"
#include "engine/sdl/RichText.h"
#include "engine/sdl/TextRenderer.h"
#include "framework/LangManager.h"

namespace {

using namespace engine;
using engine::sdl::FontLibrary;
using engine::sdl::ParseRichText;
using engine::sdl::TextRenderer;
using engine::sdl::TextRun;

// Checks how text gets from a string to pixels: which font family supplies each glyph, how markup
// splits into styled runs, where lines break and what the rendered surface holds. FontLibrary
// answers the glyph questions, and TextRenderer is built on top of it to measure, wrap and draw.
// One SDL session is started for the whole suite and shared through a static pointer, while the
// tests that need fonts build their own library. Exact widths depend on the fonts installed, so
// the wrapping tests derive their limits from measured text.
class SdlText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SDL reads these variables when it initialises, so they must be set before the SdlSystem is
    // created.
    pqtest::UseDummyDrivers();
    sdl_ = new engine::sdl::SdlSystem();
  }
  static void TearDownTestSuite() {
    delete sdl_;
    sdl_ = nullptr;
  }
  // A fatal failure here makes GoogleTest skip the test body, so no test runs on an SDL that
  // didn't start.
  void SetUp() override { ASSERT_TRUE(sdl_->ok()) << sdl_->error(); }
  static engine::sdl::SdlSystem* sdl_;
};
engine::sdl::SdlSystem* SdlText::sdl_ = nullptr;

// Formats code points for failure messages, each with a leading space: U+4F60 gives " U+4F60", and
// an empty list gives an empty string. The cast makes the stream print a number.
std::string Hex(const std::vector<char32_t>& cps) {
  std::ostringstream out;
  for (char32_t c : cps) out << " U+" << std::hex << std::uppercase << static_cast<uint32_t>(c);
  return out.str();
}

TEST_F(SdlText, EveryLanguageTableTextHasEveryGlyph) {
  // With the friendly Latin face (when installed) in front, and with the CJK family alone.
  for (bool latin : {true, false}) {
    FontLibrary fonts(FontLibrary::Options{latin});
    ASSERT_TRUE(fonts.usable()) << "no font found: install fonts-noto-cjk";
    // Probes a few characters first, so an unsuitable font set stops the test here instead of
    // failing once for nearly every text.
    ASSERT_TRUE(fonts.Provides(U'你') && fonts.Provides(U'賬') && fonts.Provides(U'A'));
    int checked = 0;
    for (const auto& [id, item] : pq::LangManager::Table().dic) {
      for (const std::string* text : {&item.en, &item.zh, &item.tc}) {
        auto missing = fonts.MissingGlyphs(*text);
        EXPECT_TRUE(missing.empty()) << "text " << id << " \"" << *text << "\" lacks" << Hex(missing)
                                     << (latin ? " (with the Latin face)" : " (CJK family alone)");
        ++checked;
      }
    }
    // Three languages per entry: a table of 100 entries must give 300 checks.
    EXPECT_EQ(checked, static_cast<int>(pq::LangManager::Table().dic.size()) * 3);
  }
}

TEST_F(SdlText, MissingGlyphsAreReported) {
  FontLibrary fonts;
  ASSERT_TRUE(fonts.usable());
  // A private-use character that no font draws, once even when it repeats; controls are skipped.
  auto missing = fonts.MissingGlyphs("ok\r\n\xEE\x80\x80 and \xEE\x80\x80");
  ASSERT_EQ(missing.size(), 1u);
  // The bytes EE 80 80 are the UTF-8 form of U+E000.
  EXPECT_EQ(missing[0], U'\uE000');
}

TEST_F(SdlText, EachGlyphComesFromTheFirstFamilyThatHasIt) {
  FontLibrary fonts;
  ASSERT_TRUE(fonts.usable());
  int cjk = fonts.FamilyFor(U'开');
  // Either family name is accepted, since which one is found depends on the machine.
  EXPECT_EQ(fonts.families()[static_cast<size_t>(cjk)].name.find("CJK") != std::string::npos ||
                fonts.families()[static_cast<size_t>(cjk)].name.find("WenQuanYi") != std::string::npos,
            true);
  // With a single family there is no order of preference left to test.
  if (fonts.families().size() < 2) GTEST_SKIP() << "no friendly Latin face installed (Debian: fonts-quicksand)";
  EXPECT_EQ(fonts.FamilyFor(U'P'), 0) << "Latin from the friendly face " << fonts.families()[0].name;
  EXPECT_EQ(cjk, 1) << "Chinese from the CJK family";
  // The full-width comma is punctuation, yet it has to come from the Chinese face like the
  // characters around it.
  EXPECT_EQ(fonts.FamilyFor(U'，'), 1);
}

TEST_F(SdlText, RichTextMarkupSplitsIntoStyledRuns) {
  auto colour = [](float r, float g, float b, float a = 1) {
    TextRun t;
    t.hasColor = true;
    t.color = {r, g, b, a};
    return t;
  };
  // Takes the style by value, so filling in the text leaves the shared bold and red templates
  // untouched.
  auto run = [](std::string text, TextRun style = {}) {
    style.text = std::move(text);
    return style;
  };
  TextRun bold;
  bold.bold = true;
  TextRun boldItalic = bold;
  boldItalic.italic = true;
  TextRun big;
  big.size = 60;
  TextRun red = colour(1, 0, 0);
  TextRun redBold = red;
  redBold.bold = true;
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  };
  // Nested tags add up: in the red case "r" is only red, while "rb" is red and bold. Eight hex
  // digits carry alpha last, so 80 becomes 128 / 255. An empty pair of tags yields no run at all.
  const Case cases[] = {
      {"plain", {run("plain")}},
      {"a <b>b</b> c", {run("a "), run("b", bold), run(" c")}},
      {"<b><i>x</i></b>y", {run("x", boldItalic), run("y")}},
      {"<color=#ff0000>r<b>rb</b></color>", {run("r", red), run("rb", redBold)}},
      {"<color=#00ff0080>g</color>", {run("g", colour(0, 1, 0, 128 / 255.0f))}},
      {"<color=\"red\">q</color>", {run("q", red)}},
      {"<size=60>big</size>", {run("big", big)}},
      {"<b>x</i>", {run("x</i>", bold)}},  // a closing tag with nothing open stays
      {"<u>x</u>", {run("<u>x</u>")}},     // unknown tags stay
      {"<color=nope>x</color>", {run("<color=nope>x</color>")}},
      {"1 < 2 <b>!</b>", {run("1 < 2 "), run("!", bold)}},
      {"<b>unclosed", {run("unclosed", bold)}},
      {"<b></b>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRichText(c.text, true), c.runs) << c.text;
  EXPECT_EQ(ParseRichText("<b>x</b>", false), std::vector<TextRun>{run("<b>x</b>")}) << "rich text off";
}

TEST_F(SdlText, LinesBreakBetweenWordsAndCjkCharacters) {
  FontLibrary fonts;
  ASSERT_TRUE(fonts.usable());
  TextRenderer text(fonts);
  TextRenderer::Style style;
  style.fontSize = 40;
  // Despite its name this is the width of an "M", used as a unit so that the wrap limit scales
  // with whatever font was found.
  int space = text.Measure("M", style).width;
  style.wrapWidth = static_cast<float>(space * 5);
  auto lines = text.Lines("one two three four five six", style);
  // Only a minimum is asked for, because the exact number of lines varies with the font.
  ASSERT_GE(lines.size(), 3u);
  for (const std::string& l : lines) {
    EXPECT_LE(text.Measure(l, style).width, style.wrapWidth) << l;
    EXPECT_NE(l.front(), ' ') << "no line starts with the space it broke at";
    EXPECT_NE(l.back(), ' ');
  }
  // Putting one space back at each break must restore the input exactly.
  std::string joined;
  for (const std::string& l : lines) joined += (joined.empty() ? "" : " ") + l;
  EXPECT_EQ(joined, "one two three four five six") << "no word is split or lost";

  // Chinese breaks between characters, never before closing punctuation.
  style.wrapWidth = static_cast<float>(text.Measure("开始游戏", style).width + 1);
  // Four characters fill the width, leaving one pixel spare, and the fifth is a comma. A plain
  // break after four would put that comma at the start of the second line, which is the case being
  // tested.
  lines = text.Lines("开始游戏，获得奖励。再来一次！", style);
  ASSERT_GE(lines.size(), 3u);
  for (const std::string& l : lines) {
    // rfind with position 0 can match only at the start, so it serves as a starts-with test for
    // these multi-byte characters.
    EXPECT_NE(l.rfind("，", 0), 0u) << l;
    EXPECT_NE(l.rfind("。", 0), 0u) << l;
    EXPECT_NE(l.rfind("！", 0), 0u) << l;
  }
  // Line breaks of the text itself, "\r\n" as well.
  style.wrapWidth = 0;
  // A wrap width of 0 turns wrapping off, leaving only the breaks in the text, and the "\r" must
  // not remain at the end of "a".
  EXPECT_EQ(text.Lines("a\r\nb\nc", style), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(text.Measure("a\nb", style).lines, 2);
  EXPECT_GT(text.Measure("a\nb", style).height, text.Measure("ab", style).height);
  // A word longer than the width overflows on a line of its own instead of being cut.
  style.wrapWidth = static_cast<float>(space * 3);
  // The limit is three "M"s, far less than the long word needs, so its neighbours can't share its
  // line either.
  EXPECT_EQ(text.Lines("a extraordinary b", style), (std::vector<std::string>{"a", "extraordinary", "b"}));
}

TEST_F(SdlText, RenderedTextHasInkOfItsColour) {
  FontLibrary fonts;
  TextRenderer text(fonts);
  TextRenderer::Style style;
  style.color = {0, 0, 1, 1};
  // The caller owns the returned surface and must free it.
  SDL_Surface* s = text.Render("你好 Hello", style);
  ASSERT_NE(s, nullptr);
  int opaque = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      uint32_t p = static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x];
      // Only fully opaque pixels are compared; smoothed glyph edges have lower alpha and are
      // passed over.
      if (p >> 24 == 255) {
        ++opaque;
        EXPECT_TRUE(pqtest::IsRgb(p, 0, 0, 255, 1));
      }
    }
  // Guards the colour check above, which would pass without testing anything if no pixel were
  // opaque.
  EXPECT_GT(opaque, 50);
  EXPECT_EQ(s->w, text.Measure("你好 Hello", style).width);
  SDL_FreeSurface(s);
  // Blank text gives a null surface, not an empty one, so callers must test for null before using
  // the result.
  EXPECT_EQ(text.Render("   ", style), nullptr) << "nothing to draw";
  EXPECT_EQ(text.Render("", style), nullptr);
}

}  // namespace
