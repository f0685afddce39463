// ImgTurn: a decoration that turns its object continuously, 0.5 degrees each frame (light
// rays, the loading spinner); the speed follows the frame rate.
#pragma once

#include "engine/Component.h"

namespace pq {

class ImgTurn : public engine::Component {
 protected:
  void Update(const engine::Time& time) override;
};

}  // namespace pq
