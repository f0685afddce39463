// RegenLevelPopup ("Popups/RegenLevelPopup"): shown while the match-3 scene replaces a board
// without moves. Its text cycles "Regenerating level." to "..." every 0.4 seconds and it
// closes itself after 3 seconds.
#pragma once

#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "ui/Popup.h"

namespace pq {

class RegenLevelPopup : public Popup {
 public:
  void OnBack() override {}  // it closes itself as a step of the level
  static constexpr float kStepSeconds = 0.4f;
  static constexpr float kShowSeconds = 3.0f;

  engine::Handle<engine::ui::Text> text;

 protected:
  void Start() override;

 private:
  engine::Routine Animate();
  engine::Routine CloseLater();
};

}  // namespace pq
