// The templates of the lucky wheel ("Popups/LuckyPopup") and the chest ("Popups/ChestPopup"),
// registered by RegisterHubTemplates.
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterLuckyChestTemplates(engine::Resources& resources);

}  // namespace pq
