// TurnPopup ("Popups/TurnPopup"): how to play, opened by the LevelScene turn button. Its
// content is its template; it only has the Popup behaviour.
#pragma once

#include "ui/Popup.h"

namespace pq {

class TurnPopup : public Popup {};

}  // namespace pq
