// Runs the game's frame loop: headless (fixed time step, as fast as the machine allows),
// optionally driven by the automation driver on standard input and output.
// The game registers its scenes and templates in `setup`, then the first scene loads.
// Exit status: the one the game asked for with Engine::RequestQuit, else 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class AutomationDriver;
class Engine;

struct RunOptions {
  bool headless = false;
  bool automation = false;
  std::string dataDir;       // empty: the XDG data directory
  std::string server;        // game server base address, for the game's own set-up
  std::string config;        // client configuration file
  uint64_t seed = 0;
  int lang = -1;             // first-run language, -1: from the environment
  std::string firstScene = "Boot";
  double fixedStep = 1.0 / 60.0;
  double maxSeconds = 0;     // headless without automation: stop after this much game time (0: run until quit)
};

// The data directory: the option, else $XDG_DATA_HOME/pebblequest, else ~/.local/share/pebblequest.
std::string ResolveDataDir(const std::string& option);

// `setup` gets the automation driver when one runs (else nullptr) to add the game's hooks.
using GameSetup = std::function<void(Engine&, AutomationDriver*)>;
int RunGame(const RunOptions& options, const GameSetup& setup);

}  // namespace engine
