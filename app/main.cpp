// pebblequest: the game client (headless runner and automation driver; the window comes later).
#include <CLI/CLI.hpp>

#include "core/GameSetup.h"
#include "engine/HeadlessRunner.h"

int main(int argc, char** argv) {
  engine::RunOptions options;
  CLI::App app{"Pebble Quest"};
  app.add_flag("--headless", options.headless, "run without a window");
  app.add_flag("--automation", options.automation, "read JSON commands on standard input");
  app.add_option("--data-dir", options.dataDir, "where preferences are kept");
  app.add_option("--seed", options.seed, "fix every random draw");
  app.add_option("--server", options.server, "game server base address");
  app.add_option("--config", options.config, "client configuration file");
  app.add_option("--lang", options.lang, "first-run language: 0 English, 1 Simplified, 2 Traditional Chinese")
      ->check(CLI::Range(0, 2));
  CLI11_PARSE(app, argc, argv);
  return engine::RunGame(options, pq::InstallGame);
}
