// pebblequest: the game client, in a window, or headless (automation driver, screenshots).
// Started with a "pebblequest:" link while a game runs on the same data directory, it hands
// the link to that game and exits with status 0 (app/LinkHandOff.h).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "app/GameSetup.h"
#include "app/LinkHandOff.h"
#include "engine/Engine.h"
#include "engine/HeadlessRunner.h"
#include "engine/sdl/DesktopBackend.h"

// Reads the options, first tries to give a link to a game already running, and otherwise becomes
// the game itself. The same socket path serves both roles: SendLink uses it to reach another game,
// and LinkListener opens it so that later programs can reach this one. RunGame is given an install
// callback that sets the game up and connects the listener, and its result is the exit status.
// Trouble with the socket costs only the passing of links and does not keep the game from
// starting.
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
  app.add_option("--screenshot", options.screenshotPath, "headless: write a PNG of the frame reached, then stop");
  app.add_option("--after", options.screenshotAfter, "seconds of game time before the screenshot (default 0)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--width", options.windowWidth, "window width in screen points")->check(CLI::Range(270, 16384));
  app.add_option("--height", options.windowHeight, "window height in screen points")->check(CLI::Range(480, 16384));
  std::string referrer;
  app.add_option("--referrer", referrer, "install referrer text this installation reports (desktop stand-in)");
  app.add_flag("--fullscreen", options.fullscreen, "start in full screen (F11 switches)");
  bool noAds = false;
  app.add_flag("--no-ads", noAds, "adverts off: every reward an advert would pay is granted at once");
  std::string adBehaviour;
  app.add_option("--ad-behaviour", adBehaviour,
                 "JSON file of how each advert network behaves (fill, latency, failures; docs/adverts.md)");
  std::string link;
  app.add_option("link", link,
                 "a pebblequest: link to open (given to the game already running on this data directory)");
  CLI11_PARSE(app, argc, argv);

  // Checked before the socket or the engine is touched, so a bad link neither reaches another game
  // nor starts one. An empty string means that no link was given.
  if (!link.empty() && !pq::IsGameLink(link)) {
    // Shows at most 100 bytes of the link: one of 250 bytes is cut to its first 100 and followed
    // by dots, one of exactly 100 is shown whole without them.
    std::fprintf(stderr, "not a pebblequest: link of at most %zu bytes: %.100s%s\n", pq::kMaxLinkBytes, link.c_str(),
                 link.size() > 100 ? "..." : "");
    return 2;
  }
  std::string linkError;
  const std::string socketPath = pq::LinkSocketPath(engine::ResolveDataDir(options.dataDir), linkError);
  if (socketPath.empty())
    std::fprintf(stderr, "[warning] links from other programs cannot reach this game: %s\n", linkError.c_str());
  if (!link.empty() && !socketPath.empty()) {
    switch (pq::SendLink(socketPath, link, linkError)) {
      case pq::HandOff::Delivered:
        std::fprintf(stderr, "the link went to the game already running on this data directory\n");
        return 0;
      // Nobody is there to take the link, so this process goes on to open it itself through
      // launchUrl.
      case pq::HandOff::NoGame:
        break;
      case pq::HandOff::Failed:
        std::fprintf(stderr, "[warning] %s; starting a game of its own\n", linkError.c_str());
        break;
    }
  }
  // Set before options is handed on, so that the link counts as this game's own launch link. It is
  // empty on a plain start.
  options.launchUrl = link;
  pq::GameOptions game = pq::GameOptionsOf(options, referrer);
  if (noAds) game.scene.isOpenAds = false;
  game.adBehaviourFile = adBehaviour;
  std::unique_ptr<pq::LinkListener> links;  // outlives the engine, which polls it
  // Captures main's locals by reference, which holds because they live until RunGame has returned.
  auto install = [&game, &links, &socketPath](engine::Engine& engine, engine::AutomationDriver* driver) {
    pq::InstallGame(engine, driver, game);
    // The game is installed by now; only the listener is left out when there is no socket path.
    if (socketPath.empty()) return;
    std::string error;
    links = pq::LinkListener::Open(
        socketPath, [](const std::string& url) { engine::Engine::current().ActivateDeepLink(url); }, error);
    // The engine gets a plain pointer, and ownership stays with links in main.
    if (links)
      engine.AddPoller(links.get());
    else
      std::fprintf(stderr, "[warning] links from other programs cannot reach this game: %s\n", error.c_str());
  };
  return engine::RunGame(options, install, engine::sdl::DesktopBackend());
}
