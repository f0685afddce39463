// Registers the popup framework's templates ("Popups/LoadingPopup", "Prefab/SmallTip") and the
// shared popups ("Popups/RetryPopup", "Popups/CongratulationsPopup", "Popups/HintPopup").
// The home scene registers itself (home/HomeScene.h): this layer is below it.
#pragma once

namespace engine {
class Resources;
}  // namespace engine

namespace pq {

void RegisterUiTemplates(engine::Resources& resources);

}  // namespace pq
