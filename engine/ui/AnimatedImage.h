// AnimatedImage: an Image whose sprite is an animated picture (a GIF file or GIF bytes) and is
// played frame by frame; the gift button shows one. The component keeps the playing clock; the
// backend decodes the frames with their delays and shows the frame that the clock has reached.
// Without an animated sprite it draws like a plain Image.
#pragma once

#include "engine/ui/Image.h"

namespace engine::ui {

class AnimatedImage : public Image {
 public:
  bool playing = true;
  bool loop = true;           // else it stops on the last frame
  float speed = 1;            // 2 plays twice as fast
  bool unscaledTime = false;  // true: plays on while the game's time scale is 0

  // Seconds of animation played since the start (or the last Restart).
  double playTime() const { return playTime_; }
  void Restart() { playTime_ = 0; }

  void Describe(nlohmann::json& out) const override;

 protected:
  void Update(const Time& time) override;

 private:
  double playTime_ = 0;
};

}  // namespace engine::ui
