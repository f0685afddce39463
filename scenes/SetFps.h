// SetFps: sets the application's target frame rate when it starts. The value is kept in
// SetFps::targetFrameRate, where the window's frame loop reads it (0: no rate was set).
#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace pq {

class SetFps : public engine::Component {
 public:
  static inline int32_t targetFrameRate = 0;

  int32_t fps = 60;

 protected:
  void Start() override;
};

}  // namespace pq
