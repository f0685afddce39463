// QuitGamePopup ("Popups/QuitGamePopup"): asks whether to leave the game, opened by the back
// key on the home scene when no popup is open. Exit ends the program; continue and close
// just close the popup.
#pragma once

#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "ui/Popup.h"

namespace pq {

class QuitGamePopup : public Popup {
 public:
  static constexpr const char* kPath = "Popups/QuitGamePopup";

  engine::Handle<engine::ui::Text> tip;  // "Are you sure you want to quit the game?"

  void OnExitButtonPressed();
  void OnContinueButtonPressed() { Close(); }

 protected:
  void Awake() override;
};

}  // namespace pq
