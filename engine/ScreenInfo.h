// ScreenInfo: where the game's picture is on the display, for parts that place something of
// their own over it (an embedded web page). Sizes are in screen points, the units of window
// coordinates; the picture is the canvas as drawn, letterboxed inside its window.
// The drawing backend keeps it current (Engine::SetScreen); a headless run leaves the
// default: the canvas size, no window.
#pragma once

#include <cstdint>

#include "engine/ui/Canvas.h"

namespace engine {

struct ScreenInfo {
  // The game's picture: its size, and its upper-left corner inside the window.
  float width = ui::Canvas::kWidth;
  float height = ui::Canvas::kHeight;
  float left = 0;
  float top = 0;
  // The window's upper-left corner on the display (for a window kept over the picture).
  int windowX = 0;
  int windowY = 0;
  // The X11 window the picture is drawn into; 0 when there is none (headless, or another
  // window system).
  uint64_t x11Window = 0;
  // True while a window shows the game.
  bool windowed = false;

  bool operator==(const ScreenInfo&) const = default;
};

}  // namespace engine
