// The template of the web popup, "Popups/WebPopup" (hub/WebPopup.h).
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterWebPopupTemplate(engine::Resources& resources);

}  // namespace pq
