// LoadingPopup: the loading overlay at "Popups/LoadingPopup" behind which a screen waits for
// the server or an advert. Open it, start the call in its opened callback, and Close() it
// first thing in every outcome of the call. It has no animator, so it goes at once.
#pragma once

#include "ui/Popup.h"

namespace pq {

class LoadingPopup : public Popup {
 public:
  void OnBack() override {}  // it closes when its call ends
};

}  // namespace pq
