// Where the glyphs of a text land on the canvas: the text laid out and placed in its rectangle
// the way FrameRenderer draws it (wrap width, alignment, scale of its element), rasterised at
// one pixel per canvas unit, and the bounds of the pixels it covers. For layout checks
// (ui::CheckLayout); rotation is not applied. The TextRenderer's fonts must be alive.
#pragma once

#include <optional>

#include "engine/Math.h"

namespace engine::ui {
class Text;
}

namespace engine::sdl {

class TextRenderer;

// Canvas units; nullopt when the text draws nothing.
std::optional<Rect> TextInk(TextRenderer& renderer, const ui::Text& text);

}  // namespace engine::sdl
