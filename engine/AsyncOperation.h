// Progress of work the engine finishes over later frames (scene loads, resource loads).
// Shared between the engine and the caller; the caller polls isDone from a routine.
#pragma once

#include <functional>

namespace engine {

struct AsyncOperation {
  bool isDone = false;
  float progress = 0;
  std::function<void()> completed;  // called once, on the main thread, when isDone turns true
};

}  // namespace engine
