/*
 * Advances a playing clock by scaled or unscaled frame time, and holds it at zero when a negative
 * speed runs it backwards.
 */
#include "engine/ui/AnimatedImage.h"

#include <nlohmann/json.hpp>

namespace engine::ui {

void AnimatedImage::Update(const Time& time) {
  if (!playing) return;
  playTime_ += (unscaledTime ? time.unscaledDeltaTime : time.deltaTime) * speed;
  if (playTime_ < 0) playTime_ = 0;
}

void AnimatedImage::Describe(nlohmann::json& out) const {
  Image::Describe(out);
  out["playing"] = playing;
}

}  // namespace engine::ui
