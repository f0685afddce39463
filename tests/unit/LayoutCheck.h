// The layout check in screen tests: called after each screenshot, it fails the test for every
// text of the screen that leaves its rectangle or its clipping, overlaps another text or lies
// on a button it does not belong to (engine/ui/LayoutCheck.h), naming the screen and the
// object. In process the live tree is measured with the test's fonts; a client child process
// answers the automation driver's "layout" command.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "engine/sdl/TextInk.h"
#include "engine/sdl/TextRenderer.h"
#include "engine/ui/LayoutCheck.h"

namespace pqtest {

// Measures texts with the real fonts, as the game's "layout" command does.
class TextRendererMeasure {
 public:
  explicit TextRendererMeasure(engine::sdl::FontLibrary& fonts) : renderer_(fonts) {}
  std::optional<engine::Rect> operator()(const engine::ui::Text& t) { return engine::sdl::TextInk(renderer_, t); }

 private:
  engine::sdl::TextRenderer renderer_;
};

inline void ExpectCleanLayout(engine::sdl::FontLibrary& fonts, const std::string& screen) {
  TextRendererMeasure measure(fonts);
  auto problems = engine::ui::CheckLayout(std::ref(measure));
  for (const auto& p : problems) ADD_FAILURE() << screen << ": " << engine::ui::Describe(p);
}

inline void ExpectCleanLayout(Child& client, const std::string& screen) {
  nlohmann::json answer = client.Ask({{"cmd", "layout"}});
  ASSERT_TRUE(answer.value("ok", false)) << screen << ": " << answer.dump();
  for (const auto& p : answer["problems"]) ADD_FAILURE() << screen << ": " << p.value("line", p.dump());
}

}  // namespace pqtest
