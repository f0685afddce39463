// LayoutCheck: finds texts that do not fit the screen they are on. On the live tree it reports
// every shown text (active, enabled, alpha above 0) whose drawn glyphs leave its rectangle
// ("overflow") or its clipping ("clipped"), that overlaps another text ("overlap"), or that
// lies on a button it does not belong to ("overButton"; a text under a button's object belongs
// to it). A graphic that covers the whole canvas at half opacity or more (a popup's dim layer,
// a scene's background) starts a new layer: what is drawn before it is hidden and is not
// compared with what comes after; a lighter veil hides nothing. Full-canvas buttons (tap-outside-to-close layers) count
// as no button. The engine does not know the glyphs: the backend measures them (InkMeasure).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine::ui {

class Text;

// The rectangle the glyphs of a text cover once drawn, in canvas units; nullopt when nothing
// would be drawn.
using InkMeasure = std::function<std::optional<Rect>(const Text&)>;

struct LayoutProblem {
  std::string kind;  // "overflow", "clipped", "overlap", "overButton"
  std::string path;  // the text's object
  std::string text;
  Rect ink;           // where its glyphs are drawn
  Rect bounds;        // its rectangle, its clipping, or the other element's rectangle
  std::string other;  // the other text's or the button's object, for overlaps
};

// Glyphs may stick out this far (canvas units) before it counts: antialiasing and rounding.
inline constexpr float kLayoutSlack = 2;
// A full-canvas graphic at least this opaque hides what is drawn beneath it.
inline constexpr float kHidingAlpha = 0.5f;

std::vector<LayoutProblem> CheckLayout(const InkMeasure& measure);
// One line for a report, e.g. overflow Canvas/Panel/Label "Buy now" ink(10,20 300x40) rect(...)
std::string Describe(const LayoutProblem& problem);

}  // namespace engine::ui
