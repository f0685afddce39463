/*
 * Sets the localized question when the popup awakes and loads the home scene when the player
 * chooses to exit.
 */
#include "match3/ExitGamePopup.h"

#include "framework/LangManager.h"
#include "scenes/Transition.h"
#include "ui/UiKit.h"

namespace pq {

void ExitGamePopup::Awake() {
  if (auto* t = tip.get()) uikit::Localize(t, 1145);
}

void ExitGamePopup::OnExitButtonPressed() { Transition::LoadLevel("HomeScene", 1.0f, engine::Color::black()); }

}  // namespace pq
