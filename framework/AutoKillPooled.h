// AutoKillPooled: on pooled effect objects; gives the object back to its pool once it has been
// active for `time` seconds of game time. The count restarts each time the object is enabled.
#pragma once

#include "engine/Component.h"

namespace pq {

class AutoKillPooled : public engine::Component {
 public:
  float time = 1;  // seconds (designer data)
  float accTime = 0;

 protected:
  void OnEnable() override { accTime = 0; }
  void Update(const engine::Time& t) override;
};

}  // namespace pq
