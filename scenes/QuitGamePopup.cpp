/*
 * Fills the prompt's text with localised entry 1154 and turns the exit button into an engine quit
 * request.
 */
#include "scenes/QuitGamePopup.h"

#include "engine/Engine.h"
#include "framework/LangManager.h"
#include "ui/UiKit.h"

namespace pq {

void QuitGamePopup::Awake() {
  if (auto* t = tip.get()) uikit::Localize(t, 1154);
}

void QuitGamePopup::OnExitButtonPressed() { engine::Engine::current().RequestQuit(0); }

}  // namespace pq
