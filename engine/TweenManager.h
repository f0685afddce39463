// Tweens are not there yet: advanced once per frame, told when an object dies.
#pragma once

#include "engine/Time.h"

namespace engine {
class GameObject;
class TweenManager {
 public:
  void Advance(const Time&) {}
  void KillTarget(const GameObject*) {}
};
}  // namespace engine
