// Templates of the shared popups: "Popups/RetryPopup", "Popups/CongratulationsPopup" and
// "Popups/HintPopup".
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterSharedPopupTemplates(engine::Resources& resources);

}  // namespace pq
