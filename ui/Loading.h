// Loading: the component of a boot screen that moves straight on to the home scene: when
// it is created it starts loading "HomeScene" (the scene is replaced at the end of that
// frame). The session's own boot scene does not carry it, because there the root object
// loads the home scene itself once the session is up.
#pragma once

#include "engine/Component.h"

namespace pq {

class Loading : public engine::Component {
 protected:
  void Awake() override;
};

}  // namespace pq
