/*
 * Starts a routine that waits for the set time, then closes the popup.
 */
#include "match3/BoosterAwardPopup.h"

namespace pq {

void BoosterAwardPopup::Start() {
  Popup::Start();
  StartRoutine(CloseLater());
}

engine::Routine BoosterAwardPopup::CloseLater() {
  co_await engine::WaitForSeconds{kShowSeconds};
  Close();
}

}  // namespace pq
