// The desktop backend's part of a run (RunBackend in HeadlessRunner.h): the game in a window
// with sound through SDL_mixer, and screenshots drawn in software, which need no display and
// so also work in headless runs. SDL, the fonts and the screenshot renderer start the first
// time they are needed and stop when the last copy of the returned hooks is gone.
#pragma once

#include "engine/HeadlessRunner.h"

namespace engine::sdl {

RunBackend DesktopBackend();

}  // namespace engine::sdl
