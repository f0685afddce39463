// SceneTransition: placed next to a button or popup that changes the scene; holds where to go
// and how to fade. PerformTransition() is what the button calls.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace pq {

class SceneTransition : public engine::Component {
 public:
  std::string scene = "<Insert scene name>";
  float duration = 1;
  engine::Color color = engine::Color::black();

  void PerformTransition();
};

}  // namespace pq
