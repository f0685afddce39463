// The account screens as templates: "Popups/AccountPopup", "Popups/CancellPopup" and the gift
// card's "Popups/PayPalPopup". Registered from RegisterHubTemplates.
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterAccountTemplates(engine::Resources& resources);

}  // namespace pq
