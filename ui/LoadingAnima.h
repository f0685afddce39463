// LoadingAnima: the boot screen's caption; from the end of its first frame it types
// "loading..." (in the player's language) in over 2 seconds, holds it 2 seconds, and starts
// again, for as long as its object is active.
#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine::ui {
class Text;
}

namespace pq {

class LoadingAnima : public engine::Component {
 public:
  engine::ui::Text* text = nullptr;

  engine::Routine ReadyAnima();

 protected:
  void Start() override;
};

}  // namespace pq
