// PlaySound: lets a button of a layout play a named sound effect through the sound manager.
#pragma once

#include <string>

#include "engine/Component.h"

namespace pq {

class PlaySound : public engine::Component {
 public:
  // The sound registered under `soundName`, once (nothing when no sound manager exists).
  void Play(const std::string& soundName);
};

}  // namespace pq
