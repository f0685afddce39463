// RedDot: a marker on a button that pulses (scale 1 -> 1.2 -> 1, 2.4 s a round) for as long
// as its object is active; showing it again restarts the pulse.
#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

namespace pq {

class RedDot : public engine::Component {
 protected:
  void OnEnable() override;

 private:
  engine::Routine Pulse();
};

}  // namespace pq
