// InGameSettingsPopup ("Popups/InGameSettingsPopup"): the settings of the match-3 screen:
// the sound and music switches ("sound_enabled", "music_enabled", toggled through the sound
// manager) and the way out of the level (the exit confirmation).
#pragma once

#include "engine/Handle.h"
#include "engine/ui/Button.h"
#include "scenes/SpriteSwapper.h"
#include "ui/Popup.h"

namespace pq {

class InGameSettingsPopup : public Popup {
 public:
  engine::Handle<engine::ui::Button> soundButton, musicButton;
  engine::Handle<SpriteSwapper> soundIcon, musicIcon;  // the switches' on/off pictures

  void OnSoundButtonPressed();
  void OnMusicButtonPressed();
  // Closes the settings and asks whether to leave the level.
  void OnExitButtonPressed();
  void OnCloseButtonPressed() { Close(); }

 protected:
  void Start() override;

 private:
  // The switches as the preferences hold them.
  void ShowSwitches();
};

}  // namespace pq
