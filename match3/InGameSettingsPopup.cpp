/*
 * Redraws both switches from the preferences on start and after each press, so the icons follow
 * the stored values rather than a copy kept here.
 */
#include "match3/InGameSettingsPopup.h"

#include "engine/PlayerPrefs.h"
#include "scenes/SoundManager.h"
#include "ui/SceneBase.h"

namespace pq {

void InGameSettingsPopup::Start() {
  Popup::Start();
  ShowSwitches();
}

void InGameSettingsPopup::ShowSwitches() {
  if (auto* icon = soundIcon.get()) icon->SetEnabled(engine::PlayerPrefs::GetInt("sound_enabled", 0) == 1);
  if (auto* icon = musicIcon.get()) icon->SetEnabled(engine::PlayerPrefs::GetInt("music_enabled", 0) == 1);
}

void InGameSettingsPopup::OnSoundButtonPressed() {
  if (SoundManager* sounds = SoundManager::instance.get()) sounds->ToggleSound();
  ShowSwitches();
}

void InGameSettingsPopup::OnMusicButtonPressed() {
  if (SoundManager* sounds = SoundManager::instance.get()) sounds->ToggleMusic();
  ShowSwitches();
}

void InGameSettingsPopup::OnExitButtonPressed() {
  // The scene is fetched before Close, so opening the next popup needs nothing from this one once
  // it is closing.
  SceneBase* scene = parentScene.get();
  Close();
  if (scene) scene->OpenPopup<Popup>("Popups/ExitGamePopup");
}

}  // namespace pq
