// The templates of the settings popup ("Popups/SettingsPopup") and of the how-to-play page
// ("Popups/TurnPopup"), registered by RegisterHubTemplates.
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterSettingsTemplates(engine::Resources& resources);

}  // namespace pq
