// The back key (Escape, a device's back button, the automation driver's "back"): it closes
// the top popup (Popup::OnBack); with no popup open it asks before leaving: in a level the
// exit confirmation, on the home scene the quit prompt. Elsewhere (the boot screen) it quits.
#pragma once

namespace pq {

void OnBackKey();

}  // namespace pq
