// LevelButton: the home scene's play button. A press offers the player's level (numLevel,
// taken from the player state at each press) on the "LevelScene" host.
#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace pq {

class LevelButton : public engine::Component {
 public:
  int32_t numLevel = 0;

  void OnButtonPressed();
};

}  // namespace pq
