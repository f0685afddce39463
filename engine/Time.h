// The clock of one frame. The engine reads time once at the start of a frame and hands the
// same Time to every update, routine and tween of that frame, so they all agree.
#pragma once

#include <cstdint>

namespace engine {

struct Time {
  double time = 0;          // game time in seconds: scaled, stops while timeScale is 0
  double deltaTime = 0;     // game time since the previous frame
  double unscaledTime = 0;  // real frame time, unaffected by the time scale
  double unscaledDeltaTime = 0;
  double timeScale = 1;
  uint64_t frameCount = 0;
};

}  // namespace engine
