#include "engine/HeadlessRunner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/AutomationDriver.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

namespace engine {

std::string ResolveDataDir(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/pebblequest";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/pebblequest";
  return "./pebblequest-data";
}

int RunGame(const RunOptions& options, const GameSetup& setup) {
  if (!options.headless) {
    std::fprintf(stderr,
                 "The desktop window is not available yet. Run the game headless:\n"
                 "  pebblequest --headless --automation   (JSON commands on standard input)\n");
    return 2;
  }
  std::filesystem::path dataDir = ResolveDataDir(options.dataDir);
  PlayerPrefs::Open(dataDir / "prefs.sqlite3");

  EngineOptions eo;
  eo.fixedStep = options.fixedStep;
  eo.seed = options.seed;
  int code = 0;
  {
    Engine engine(eo);
    std::unique_ptr<AutomationDriver> driver;
    if (options.automation) driver = std::make_unique<AutomationDriver>(engine);
    if (setup) setup(engine, driver.get());
    if (engine.scenes().Has(options.firstScene)) {
      engine.scenes().LoadScene(options.firstScene);
    } else {
      Log::Warning("no scene named \"" + options.firstScene + "\" is registered; starting empty");
    }
    engine.Step(0);  // builds the first scene
    if (driver) {
      driver->Run(std::cin, std::cout);
    } else {
      double limit = options.maxSeconds > 0 ? options.maxSeconds : 1e300;
      engine.Advance(limit);
    }
    code = engine.exitCode();
  }
  PlayerPrefs::Save();
  return code;
}

}  // namespace engine
