/*
 * Takes a game run from its options to an exit status. RunGame checks the options, opens
 * PlayerPrefs, builds the Engine, lets the game's setup register scenes, loads the first one and
 * then hands over to the window, the automation driver, a single screenshot or a plain timed run.
 * The back and shortcut handlers live outside the Engine in process-wide slots, so RunGame has to
 * clear them at the end. Automation commands answer in JSON, with "ok" telling success from
 * failure.
 */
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
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutCheck.h"

namespace engine {
namespace {

// A function-local static is built on first use, so it does not depend on the initialization order
// of other source files. The reference lets SetBackHandler assign to it.
std::function<void()>& BackHandler() {
  static std::function<void()> handler;
  return handler;
}

std::function<void(char)>& ShortcutHandler() {
  static std::function<void(char)> handler;
  return handler;
}

nlohmann::json Fail(const std::string& why) { return {{"ok", false}, {"error", why}}; }

int PositiveInt(const nlohmann::json& req, const char* key, int fallback) {
  if (!req.contains(key)) return fallback;
  // The type is tested first, since get<int>() throws its own error on a string. A missing key
  // gives the fallback, while 0, 8193 and 1.5 are refused by exception.
  if (!req[key].is_number_integer() || req[key].get<int>() < 1 || req[key].get<int>() > 8192)
    throw std::invalid_argument(std::string("\"") + key + "\" must be a whole number of pixels from 1 to 8192");
  return req[key].get<int>();
}

// A screenshot is refused unless it has somewhere to go and a backend to draw it.
std::string CheckRun(const RunOptions& options, const RunBackend& backend) {
  // The first broken rule decides the message; an empty string lets the run go ahead.
  if (!options.headless && !backend.runWindow)
    return "This build has no desktop window. Run the game headless:\n"
           "  pebblequest --headless --automation   (JSON commands on standard input)";
  if (!options.headless && options.automation) return "--automation needs --headless";
  if (!options.screenshotPath.empty()) {
    if (!options.headless || options.automation)
      return "--screenshot is for headless runs without --automation (automation has the \"screenshot\" command)";
    if (!backend.screenshot) return "this build cannot draw screenshots";
    // Zero is allowed: the picture then shows the state right after the first scene is built.
    if (options.screenshotAfter < 0) return "--after must not be negative";
  }
  return {};
}

}  // namespace

void AddRunnerCommands(AutomationDriver& driver, const RunBackend& backend) {
  // The backend is captured by value, so the command does not depend on how long the caller keeps
  // its own copy.
  driver.AddCommand("screenshot", [backend](const nlohmann::json& req) -> nlohmann::json {
    if (!req.contains("path") || !req["path"].is_string() || req["path"].get<std::string>().empty())
      return Fail("\"path\" must be the name of the PNG file to write");
    if (!backend.screenshot) return Fail("this build cannot draw screenshots");
    int width = PositiveInt(req, "width", static_cast<int>(ui::Canvas::kWidth));
    int height = PositiveInt(req, "height", static_cast<int>(ui::Canvas::kHeight));
    std::string path = req["path"], error;
    if (!backend.screenshot(path, width, height, error)) return Fail(error);
    return {{"ok", true}, {"path", path}, {"width", width}, {"height", height}};
  });
  driver.AddCommand("layout", [backend](const nlohmann::json&) -> nlohmann::json {
    if (!backend.textInk) return Fail("this build cannot measure texts");
    nlohmann::json problems = nlohmann::json::array();
    auto rect = [](const Rect& r) { return nlohmann::json{{"x", r.x}, {"y", r.y}, {"w", r.width}, {"h", r.height}}; };
    for (const ui::LayoutProblem& p : ui::CheckLayout(backend.textInk)) {
      nlohmann::json one = {{"kind", p.kind},     {"path", p.path},           {"text", p.text},
                            {"ink", rect(p.ink)}, {"bounds", rect(p.bounds)}, {"line", ui::Describe(p)}};
      // The key is left out when empty, so a client has to test for its presence.
      if (!p.other.empty()) one["other"] = p.other;
      problems.push_back(std::move(one));
    }
    return {{"ok", true}, {"problems", std::move(problems)}};
  });
  driver.AddCommand("back", [](const nlohmann::json&) -> nlohmann::json {
    PressBack();
    return {{"ok", true}};
  });
}

std::string ResolveDataDir(const std::string& option) {
  if (!option.empty()) return option;
  // A variable that is set but empty counts as unset. With only HOME=/home/u the result is
  // /home/u/.local/share/pebblequest; with neither variable it is relative to the working
  // directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/pebblequest";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/pebblequest";
  return "./pebblequest-data";
}

void SetBackHandler(std::function<void()> handler) { BackHandler() = std::move(handler); }

void PressBack() {
  // A handler replaces the default completely. Even when it throws a std::exception, the press
  // counts as handled and the game does not quit.
  if (BackHandler()) {
    try {
      BackHandler()();
    } catch (const std::exception& e) {
      Log::Error(std::string("the back key's handler failed: ") + e.what());
    }
    return;
  }
  if (Engine::exists()) Engine::current().RequestQuit(0);
}

void SetShortcutHandler(std::function<void(char key)> handler) { ShortcutHandler() = std::move(handler); }

void PressShortcut(char key) {
  // Unlike in PressBack, an exception from the handler reaches the caller.
  if (ShortcutHandler()) ShortcutHandler()(key);
}

int RunGame(const RunOptions& options, const GameSetup& setup, const RunBackend& backend) {
  // Runs before the data directory is worked out or the preferences are opened, so a refused run
  // leaves both alone.
  if (std::string refused = CheckRun(options, backend); !refused.empty()) {
    std::fprintf(stderr, "%s\n", refused.c_str());
    return 2;
  }
  std::filesystem::path dataDir = ResolveDataDir(options.dataDir);
  // Opened before the Engine and setup exist, so both can already use the preferences.
  PlayerPrefs::Open(dataDir / "prefs.sqlite3");

  EngineOptions eo;
  eo.fixedStep = options.fixedStep;
  eo.seed = options.seed;
  int code = 0;
  {
    // The inner block ends the Engine's life before the handlers are cleared and the preferences
    // saved, so values stored during its teardown are still written.
    Engine engine(eo);
    engine.SetLaunchUrl(options.launchUrl);
    // Declared after the Engine and therefore destroyed before it, as the driver is constructed on
    // that Engine.
    std::unique_ptr<AutomationDriver> driver;
    if (options.automation) {
      driver = std::make_unique<AutomationDriver>(engine);
      AddRunnerCommands(*driver, backend);
    }
    if (setup) setup(engine, driver.get());
    // Setup must have registered the scene by now. An unknown name is only logged, and the run
    // goes on without it.
    if (engine.scenes().Has(options.firstScene)) {
      engine.scenes().LoadScene(options.firstScene);
    } else {
      Log::Warning("no scene named \"" + options.firstScene + "\" is registered; starting empty");
    }
    // Comes before the choice of mode, so the driver's first command and an immediate screenshot
    // already find the scene.
    engine.Step(0);  // builds the first scene
    if (!options.headless) {
      code = backend.runWindow(engine, options);
    } else if (driver) {
      driver->Run(std::cin, std::cout);
      code = engine.exitCode();
    } else if (!options.screenshotPath.empty()) {
      if (options.screenshotAfter > 0) engine.Advance(options.screenshotAfter);
      std::string error;
      // The game's own status is taken first; a failed screenshot then replaces it with 1.
      code = engine.exitCode();
      if (!backend.screenshot(options.screenshotPath, static_cast<int>(ui::Canvas::kWidth),
                              static_cast<int>(ui::Canvas::kHeight), error)) {
        std::fprintf(stderr, "screenshot failed: %s\n", error.c_str());
        code = 1;
      }
    } else {
      // 1e300 stands in for no time limit, leaving the end of the run to the game's quit request.
      double limit = options.maxSeconds > 0 ? options.maxSeconds : 1e300;
      engine.Advance(limit);
      code = engine.exitCode();
    }
  }
  // The handlers may hold references to what setup created, so they must not outlive this run.
  SetBackHandler(nullptr);
  SetShortcutHandler(nullptr);
  PlayerPrefs::Save();
  return code;
}

}  // namespace engine
