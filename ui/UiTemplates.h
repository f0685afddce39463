// Registers the popup framework's templates ("Popups/LoadingPopup", "Prefab/SmallTip"), the
// shared popups ("Popups/RetryPopup", "Popups/CongratulationsPopup", "Popups/HintPopup")
// and the scene "HomeScene".
#pragma once

namespace engine {
class Resources;
class SceneManager;
}  // namespace engine

namespace pq {

void RegisterUiTemplates(engine::Resources& resources, engine::SceneManager& scenes);

}  // namespace pq
