// BoosterAwardPopup ("Popups/BoosterAwardPopup"): announces that the moves left turn into
// boosters at the end of a won level; it closes itself after 1.5 seconds.
#pragma once

#include "ui/Popup.h"

namespace pq {

class BoosterAwardPopup : public Popup {
 public:
  void OnBack() override {}  // it closes itself as a step of the level
  static constexpr float kShowSeconds = 1.5f;

 protected:
  void Start() override;

 private:
  engine::Routine CloseLater();
};

}  // namespace pq
