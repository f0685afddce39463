// ExitGamePopup ("Popups/ExitGamePopup"): asks whether to leave the level. Exit goes to the
// home scene through a one-second fade through black (the lives paid at the start stay
// paid); resume and close just close the popup.
#pragma once

#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "ui/Popup.h"

namespace pq {

class ExitGamePopup : public Popup {
 public:
  engine::Handle<engine::ui::Text> tip;  // "Are you sure you want to exit?"

  void OnExitButtonPressed();
  void OnResumeButtonPressed() { Close(); }
  void OnCloseButtonPressed() { Close(); }

 protected:
  void Awake() override;
};

}  // namespace pq
