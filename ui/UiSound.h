// UiSound: how the interface layer asks for a sound effect by name. The sound manager sits
// above ui (scenes/), so ui only names the sound: the manager fills `play` when it comes up,
// and with no manager a request does nothing. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace pq {

struct UiSound {
  static constexpr const char* kButtonClick = "ButtonClick";  // every button's tap
  static constexpr const char* kReward = "Reward";            // a reward collected

  static inline std::function<void(const std::string& name)> play;

  static void Play(const std::string& name) {
    if (play) play(name);
  }
};

}  // namespace pq
