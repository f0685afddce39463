// HintPopup ("Popups/HintPopup"): the boosters' help, opened by the LevelScene hint button.
// Its content is its template; it only has the Popup behaviour.
#pragma once

#include "ui/Popup.h"

namespace pq {

class HintPopup : public Popup {};

}  // namespace pq
