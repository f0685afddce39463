// CameraBackdrop: keeps a world sprite behind the board covering the main camera's whole
// view, whatever size the board gives the camera (canvases are drawn above the world, so the
// match-3 scene's backdrop is a world sprite).
#pragma once

#include "engine/Component.h"

namespace pq {

class CameraBackdrop : public engine::Component {
 protected:
  void LateUpdate(const engine::Time& t) override;
};

}  // namespace pq
