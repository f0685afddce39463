// Templates of the home scene's level-entry notices: "Popups/BuyLivesPopup" and
// "Popups/AlertPopup".
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterHomePopupTemplates(engine::Resources& resources);

}  // namespace pq
