// Installs the game into a freshly made engine: the client configuration, the advert behaviour
// file, the desktop's native helper, the scenes and templates, and the game's hooks of the
// automation driver (the texts of the language table; "tapCell" and "adBehaviour"; the popup
// stacks, the adverts and the player state in "state"). A configuration or behaviour file that
// cannot be read is logged and ends the run with status 2.
#pragma once

#include "core/GameOptions.h"

namespace engine {
class AutomationDriver;
class Engine;
struct RunOptions;
}  // namespace engine

namespace pq {

void InstallGame(engine::Engine& engine, engine::AutomationDriver* driver, const GameOptions& options);

// The game's options from the runner's, with the install referrer given on the command line.
GameOptions GameOptionsOf(const engine::RunOptions& run, const std::string& referrer);

}  // namespace pq
