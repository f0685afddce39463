// OverlayCall: runs an advert or server call of a hub screen behind the loading overlay.
// The overlay opens on `scene`; once it is open `call` receives its closer, which every
// outcome of the call runs first (closing twice is harmless).
//
// The server facade answers some failures with a popup of its own and calls neither of the
// screen's callbacks (a refusal's prompt; a network retry the player closes instead of
// retrying). So the overlay also goes once such a popup has come and gone, and the screen
// can be used again instead of staying blocked behind it.
#pragma once

#include <functional>

namespace pq {

class SceneBase;

void OverlayCall(SceneBase& scene, std::function<void(std::function<void()> close)> call);

}  // namespace pq
