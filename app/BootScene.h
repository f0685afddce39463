// The boot scene "Boot": the root object GameRoot with the server client NetManager on one
// object (kept across scene loads by the root), the popup host "LevelScene" and the screen
// the player sees while the session starts. Loading it starts the session.
#pragma once

#include "core/ClientConfig.h"
#include "core/GameOptions.h"

namespace engine {
class SceneManager;
}

namespace pq {

void RegisterBootScene(engine::SceneManager& scenes, const ClientConfig& config, const BootSceneSettings& settings,
                       int firstRunLang);

}  // namespace pq
