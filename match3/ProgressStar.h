// ProgressStar: one of the three stars along the level's progress bar. It shows offSprite
// when created and onSprite once its score threshold was reached (Activate).
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Sprite.h"
#include "engine/ui/Image.h"

namespace pq {

class ProgressStar : public engine::Component {
 public:
  engine::Handle<engine::ui::Image> image;
  std::shared_ptr<engine::Sprite> onSprite, offSprite;

  void Activate();
  // Back to offSprite (a new attempt at the level).
  void Deactivate();
  bool active() const { return active_; }

 protected:
  void Awake() override;

 private:
  bool active_ = false;
};

}  // namespace pq
