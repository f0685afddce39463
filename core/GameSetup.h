// Installs the game into a freshly made engine: its scenes and templates, and the game's
// hooks of the automation driver (the texts of the language table, the player state).
#pragma once

namespace engine {
class AutomationDriver;
class Engine;
}  // namespace engine

namespace pq {

void InstallGame(engine::Engine& engine, engine::AutomationDriver* driver);

}  // namespace pq
