// The templates of the task popup and the shop with their rows: "Popups/TaskPopup",
// "Prefab/TaskItem", "Popups/ShopPopup", "Prefab/ShopItemTop2", "Prefab/ShopItemCenter".
#pragma once

namespace engine {
class Resources;
}

namespace pq {

void RegisterTaskShopTemplates(engine::Resources& resources);

}  // namespace pq
