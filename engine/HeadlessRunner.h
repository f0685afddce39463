// Runs the game's frame loop: in a window (through the desktop backend), or headless (fixed time
// step, as fast as the machine allows), optionally driven by the automation driver on standard
// input and output, or to write one screenshot and stop. The game registers its scenes and
// templates in `setup`, then the first scene loads.
// Exit status: the one the game asked for with Engine::RequestQuit, else 0; 1 when a requested
// screenshot could not be written; 2 for options that cannot run here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/ui/LayoutCheck.h"

namespace engine {

class AutomationDriver;
class Engine;

struct RunOptions {
  bool headless = false;
  bool automation = false;
  std::string dataDir;  // empty: the XDG data directory
  std::string server;   // game server base address, for the game's own set-up
  std::string config;   // client configuration file
  uint64_t seed = 0;
  int lang = -1;  // first-run language, -1: from the environment
  std::string firstScene = "Boot";
  double fixedStep = 1.0 / 60.0;
  double maxSeconds = 0;       // headless without automation: stop after this much game time (0: run until quit)
  std::string screenshotPath;  // headless without automation: write a PNG of the frame reached...
  double screenshotAfter = 0;  // ...after this much game time, then stop
  int windowWidth = 0, windowHeight = 0;  // window size in screen points; 0: fit the display
  bool fullscreen = false;
  std::string launchUrl;  // the link the application is started with (Engine::absoluteURL)
};

// What a drawing backend adds to a run. Either part may be empty (no such facility).
struct RunBackend {
  // Writes a PNG of the current frame, width × height pixels, drawn in software; false with a
  // message in `error` when it cannot.
  std::function<bool(const std::string& path, int width, int height, std::string& error)> screenshot;
  // Where a text's glyphs are drawn (for the layout check).
  ui::InkMeasure textInk;
  // Runs the frame loop in a window until the game quits; returns the exit status (2 with a
  // message on standard error when no window can be opened).
  std::function<int(Engine&, const RunOptions&)> runWindow;
};

// The data directory: the option, else $XDG_DATA_HOME/pebblequest, else ~/.local/share/pebblequest.
std::string ResolveDataDir(const std::string& option);

// The back key (Escape in a window, "back" of the automation driver). The game sets what it
// does in its setup, e.g. close the top popup or ask whether to leave; without a handler the
// key asks the engine to quit. The handler is cleared when RunGame returns.
void SetBackHandler(std::function<void()> handler);
void PressBack();

// Keyboard shortcuts of a window run: Ctrl (or Cmd) with a letter key, given as the lower-case
// letter ('z', 'y'). A tool sets what they do (the level editor's undo and redo); without a
// handler they do nothing. The handler is cleared when RunGame returns.
void SetShortcutHandler(std::function<void(char key)> handler);
void PressShortcut(char key);

// Adds the runner's commands to an automation driver: {"cmd":"screenshot","path":P} (optional
// "width" and "height", default 1080 × 1920) writes a PNG of the current frame through the
// backend; {"cmd":"layout"} lists the layout problems of the current frame (ui::CheckLayout,
// texts measured by the backend); {"cmd":"back"} presses the back key. RunGame does this for its own driver.
void AddRunnerCommands(AutomationDriver& driver, const RunBackend& backend);

// `setup` gets the automation driver when one runs (else nullptr) to add the game's hooks.
using GameSetup = std::function<void(Engine&, AutomationDriver*)>;
int RunGame(const RunOptions& options, const GameSetup& setup, const RunBackend& backend = {});

}  // namespace engine
