/*
 * Runs two independent routines from Start, one cycling the text and one closing the popup after a
 * fixed wait.
 */
#include "match3/RegenLevelPopup.h"

namespace pq {

void RegenLevelPopup::Start() {
  Popup::Start();
  StartRoutine(Animate());
  StartRoutine(CloseLater());
}

engine::Routine RegenLevelPopup::Animate() {
  const char* const steps[] = {"Regenerating level.", "Regenerating level..", "Regenerating level..."};
  // i goes 0, 1, 2, 0; the loop has no exit of its own.
  for (int i = 0;; i = (i + 1) % 3) {
    if (auto* t = text.get()) t->text = steps[i];
    co_await engine::WaitForSeconds{kStepSeconds};
  }
}

engine::Routine RegenLevelPopup::CloseLater() {
  co_await engine::WaitForSeconds{kShowSeconds};
  Close();
}

}  // namespace pq
