#include "scenes/QuitGamePopup.h"

#include "engine/Engine.h"
#include "framework/LangManager.h"

namespace pq {

void QuitGamePopup::Awake() {
  if (auto* t = tip.get()) t->text = LangManager::GetInstance().UpdateLang(1154);
}

void QuitGamePopup::OnExitButtonPressed() { engine::Engine::current().RequestQuit(0); }

}  // namespace pq
