// The automation driver: one JSON command per input line, one JSON answer per output line.
// Tests, bots and people debugging drive the headless game through it. Every line gets an
// answer, errors included ({"ok":false,"error":"..."}). Rectangles are in canvas units
// (1080 × 1920, origin at the lower left). The game adds its own parts through the hooks.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace engine {

class Engine;
class GameObject;

class AutomationDriver {
 public:
  using Command = std::function<nlohmann::json(const nlohmann::json& request)>;

  explicit AutomationDriver(Engine& engine);

  // Reads commands until "quit", the end of input, or the game quitting by itself.
  void Run(std::istream& in, std::ostream& out);
  // Answers one command line.
  nlohmann::json Handle(const std::string& line);

  // Game hooks: extra members of "state"; the text of a language-table id in a language
  // (-1: current); commands of the game's own (e.g. "tapCell"). The runner adds "screenshot"
  // and "back" through AddCommand (AddRunnerCommands in HeadlessRunner.h).
  void SetStateProvider(std::function<nlohmann::json()> provider) { state_ = std::move(provider); }
  void SetTextProvider(std::function<std::optional<std::string>(int id, int lang)> provider) {
    text_ = std::move(provider);
  }
  void AddCommand(const std::string& name, Command command) { commands_[name] = std::move(command); }

  // An active object by name, or by path "A/B/C" from the top of a scene; nullptr if none.
  static GameObject* FindActive(const std::string& nameOrPath);
  // Taps the centre of a canvas point: press in one frame, release in the next.
  static void TapAt(Engine& engine, float x, float y);

 private:
  nlohmann::json Dispatch(const nlohmann::json& req);
  nlohmann::json Tree() const;

  Engine& engine_;
  std::function<nlohmann::json()> state_;
  std::function<std::optional<std::string>(int, int)> text_;
  std::map<std::string, Command> commands_;
  bool quit_ = false;
};

}  // namespace engine
