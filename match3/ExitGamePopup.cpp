#include "match3/ExitGamePopup.h"

#include "framework/LangManager.h"
#include "scenes/Transition.h"

namespace pq {

void ExitGamePopup::Awake() {
  if (auto* t = tip.get()) t->text = LangManager::GetInstance().UpdateLang(1145);
}

void ExitGamePopup::OnExitButtonPressed() { Transition::LoadLevel("HomeScene", 1.0f, engine::Color::black()); }

}  // namespace pq
