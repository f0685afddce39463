// Templates of the home scene's notices: "Popups/BuyLivesPopup" and "Popups/AlertPopup" of the
// level entry, and the quit prompt "Popups/QuitGamePopup" of the back key.
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterHomePopupTemplates(engine::Resources& resources);

}  // namespace pq
