/*
 * Lets a text stream drive the game. Run reads a line, Handle parses it and turns exceptions into
 * error answers, and Dispatch carries out the command. Time moves only inside commands that step
 * the engine, so the game stands still between lines. Built-in commands come first, then those the
 * game registered.
 */
#include "engine/AutomationDriver.h"

#include <iostream>
#include <stdexcept>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"

namespace engine {
using nlohmann::json;

namespace {

json Fail(const std::string& why) { return {{"ok", false}, {"error", why}}; }

// A missing member takes the fallback, but one of the wrong type throws; Handle makes the message
// the answer.
double NumberOr(const json& req, const char* key, double fallback) {
  if (!req.contains(key)) return fallback;
  if (!req[key].is_number()) throw std::invalid_argument(std::string("\"") + key + "\" must be a number");
  return req[key].get<double>();
}

std::string StringMember(const json& req, const char* key) {
  if (!req.contains(key) || !req[key].is_string())
    throw std::invalid_argument(std::string("\"") + key + "\" must be a string");
  return req[key].get<std::string>();
}

json RectJson(const Rect& r) { return {{"x", r.x}, {"y", r.y}, {"w", r.width}, {"h", r.height}}; }

// Adds the object and then its children, parents first, to one flat list. An inactive or dying
// object hides its whole subtree.
void Describe(const GameObject& g, json& out) {
  if (!g.activeSelf() || g.IsDestroying()) return;
  json node = {{"name", g.name}, {"path", g.Path()}};
  if (g.tag != "Untagged") node["tag"] = g.tag;
  json comps = json::array();
  for (auto& c : g.components()) {
    if (c->IsDestroying()) continue;
    comps.push_back(c->TypeName());
    // Disabled components are still listed by type but add no details. All components write into
    // the same node, so a later one can overwrite an earlier one's member.
    if (c->enabled()) c->Describe(node);
  }
  node["components"] = std::move(comps);
  if (auto r = CanvasRectOf(g)) node["rect"] = RectJson(*r);
  out.push_back(std::move(node));
  for (GameObject* ch : g.GetChildren()) Describe(*ch, out);
}

// For "Canvas/Panel/Ok" the top object must be named "Canvas" and "Panel/Ok" is looked up below
// it. If that match is inactive or dying, the search goes on with the next top object of the same
// name.
GameObject* FindActiveIn(GameObject* root, const std::string& nameOrPath) {
  if (nameOrPath.find('/') == std::string::npos) return nullptr;
  for (GameObject* top : root->GetChildren()) {
    std::string first = nameOrPath.substr(0, nameOrPath.find('/'));
    if (top->name != first || !top->activeSelf()) continue;
    GameObject* g = top->FindChild(nameOrPath.substr(first.size() + 1));
    if (g && g->activeInHierarchy() && !g->IsDestroying()) return g;
  }
  return nullptr;
}

}  // namespace

AutomationDriver::AutomationDriver(Engine& engine) : engine_(engine) {}

GameObject* AutomationDriver::FindActive(const std::string& nameOrPath) {
  if (nameOrPath.find('/') == std::string::npos) return GameObject::Find(nameOrPath);
  Engine& e = Engine::current();
  // The active scene wins over the persistent one when both hold the path.
  if (GameObject* g = FindActiveIn(e.activeScene()->root(), nameOrPath)) return g;
  return FindActiveIn(e.persistentScene()->root(), nameOrPath);
}

void AutomationDriver::TapAt(Engine& engine, float x, float y) {
  engine.input().QueuePointer(PointerPhase::Down, {x, y});
  engine.Step(engine.fixedStep());
  engine.input().QueuePointer(PointerPhase::Up, {x, y});
  engine.Step(engine.fixedStep());
}

void AutomationDriver::Run(std::istream& in, std::ostream& out) {
  std::string line;
  while (!quit_ && !engine_.quitRequested() && std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Replacing invalid UTF-8 keeps dump from throwing on odd names, and flushing each answer lets
    // a caller that waits for it before sending the next command go on.
    out << Handle(line).dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
  }
}

json AutomationDriver::Handle(const std::string& line) {
  // With exceptions off, bad input comes back as a discarded value.
  json req = json::parse(line, nullptr, false);
  if (req.is_discarded()) return Fail("the line is not JSON");
  if (!req.is_object()) return Fail("a command is a JSON object");
  if (!req.contains("cmd") || !req["cmd"].is_string()) return Fail("a command needs \"cmd\" as a string");
  try {
    return Dispatch(req);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

json AutomationDriver::Dispatch(const json& req) {
  const std::string cmd = req["cmd"];
  if (cmd == "advance") {
    // The fallback of -1 makes a missing "seconds" fail the check below.
    double seconds = NumberOr(req, "seconds", -1);
    if (seconds < 0) return Fail("\"seconds\" must be a number of at least 0");
    engine_.Advance(seconds);
    return {{"ok", true}, {"time", engine_.time().time}, {"frame", engine_.time().frameCount}};
  }
  if (cmd == "waitFor") {
    std::string name = StringMember(req, "name");
    double timeout = NumberOr(req, "timeout", 10);
    if (timeout < 0) return Fail("\"timeout\" must not be negative");
    bool found = FindActive(name) != nullptr;
    // Looks again after every step. The small margin absorbs rounding: ten steps of 0.1 can add up
    // to 0.9999999999999999, which would otherwise cost an eleventh step for a timeout of 1.
    // Running out of time is not an error; the answer then has "found" false.
    for (double waited = 0; !found && waited < timeout - 1e-9 && !engine_.quitRequested();
         waited += engine_.fixedStep()) {
      engine_.Advance(engine_.fixedStep());
      found = FindActive(name) != nullptr;
    }
    return {{"ok", true}, {"found", found}, {"time", engine_.time().time}};
  }
  if (cmd == "tap") {
    std::string name = StringMember(req, "name");
    GameObject* g = FindActive(name);
    if (!g) return Fail("no active object named \"" + name + "\"");
    auto rect = CanvasRectOf(*g);
    if (!rect) return Fail("\"" + name + "\" shows nowhere on the screen");
    Vec2 c = rect->center();
    // Finds what the tap will meet, interface before world. It may be another object covering the
    // named one; the tap goes ahead anyway and "hit" tells the caller.
    GameObject* hit = engine_.input().HitTestUI(c);
    if (!hit) hit = engine_.input().HitTestWorld(c);
    int times = 1;
    if (req.contains("times")) {
      if (!req["times"].is_number_integer() || req["times"].get<int>() < 1 || req["times"].get<int>() > 10)
        return Fail("\"times\" must be a whole number from 1 to 10");
      times = req["times"];
    }
    // Built before the engine steps, because the tap may destroy the object whose path it reports.
    json answer = {{"ok", true}, {"x", c.x}, {"y", c.y}, {"hit", hit ? json(hit->Path()) : json(nullptr)}};
    if (times == 1) {
      TapAt(engine_, c.x, c.y);
      return answer;
    }
    // Several whole taps inside one frame, as a fast finger on a slow frame gives them.
    for (int i = 0; i < times; ++i) {
      engine_.input().QueuePointer(PointerPhase::Down, c);
      engine_.input().QueuePointer(PointerPhase::Up, c);
    }
    // One step handles all the queued presses and releases.
    engine_.Step(engine_.fixedStep());
    return answer;
  }
  if (cmd == "tree") {
    return {{"ok", true}, {"scene", engine_.scenes().activeSceneName()}, {"objects", Tree()}};
  }
  if (cmd == "state") {
    json s = {{"ok", true}, {"scene", engine_.scenes().activeSceneName()}, {"time", engine_.time().time}};
    // Members from the game replace built-in ones of the same name, such as "time".
    if (state_) s.update(state_());
    return s;
  }
  if (cmd == "prefs") {
    json prefs = json::object();
    for (auto& e : PlayerPrefs::All()) {
      switch (e.kind) {
        case PlayerPrefs::Entry::Kind::Int:
          prefs[e.key] = e.i;
          break;
        case PlayerPrefs::Entry::Kind::Float:
          prefs[e.key] = e.f;
          break;
        case PlayerPrefs::Entry::Kind::String:
          prefs[e.key] = e.s;
          break;
      }
    }
    return {{"ok", true}, {"prefs", prefs}};
  }
  if (cmd == "text") {
    if (!req.contains("id") || !req["id"].is_number_integer()) return Fail("\"id\" must be an integer");
    int lang = -1;
    if (req.contains("lang")) {
      if (!req["lang"].is_number_integer()) return Fail("\"lang\" must be 0, 1 or 2");
      lang = req["lang"].get<int>();
    }
    if (!text_) return Fail("no language table is loaded");
    auto text = text_(req["id"].get<int>(), lang);
    if (!text) return Fail("no text has the id " + std::to_string(req["id"].get<int>()));
    return {{"ok", true}, {"text", *text}};
  }
  if (cmd == "pause") {
    if (!req.contains("paused") || !req["paused"].is_boolean()) return Fail("\"paused\" must be true or false");
    engine_.SetApplicationPaused(req["paused"].get<bool>());
    // Reports the state the engine holds now, not the one requested.
    return {{"ok", true}, {"paused", engine_.applicationPaused()}};
  }
  if (cmd == "openUrl") {
    // As the platform hands a link to a running game.
    if (!req.contains("url") || !req["url"].is_string()) return Fail("\"url\" must be a string");
    engine_.ActivateDeepLink(req["url"].get<std::string>());
    return {{"ok", true}};
  }
  if (cmd == "quit") {
    // Run still writes this answer, then its loop ends.
    quit_ = true;
    engine_.RequestQuit(0);
    return {{"ok", true}};
  }
  // Reached last, so a command registered under a built-in name is not called.
  if (auto it = commands_.find(cmd); it != commands_.end()) return it->second(req);
  return Fail("unknown command \"" + cmd + "\"");
}

// The scene roots themselves are left out; objects of the active scene come before persistent
// ones.
json AutomationDriver::Tree() const {
  json out = json::array();
  for (GameObject* g : engine_.activeScene()->root()->GetChildren()) Describe(*g, out);
  for (GameObject* g : engine_.persistentScene()->root()->GetChildren()) Describe(*g, out);
  return out;
}

}  // namespace engine
