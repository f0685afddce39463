// Templates of the level's result popups: "Popups/WinPopup" and "Popups/NoMovesOrTimePopup".
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterResultPopupTemplates(engine::Resources& resources);

}  // namespace pq
