// Animator: a small animation controller for UI objects. A state is a named function that
// starts the tweens of that state on the object; Play(state) runs it, SetTrigger(name) runs
// the state of the same name. The default state, if any, plays each time the object is
// enabled (an "Open" state, say). The tweens belong to the animated object and die with it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/Component.h"

namespace pq {

class Animator : public engine::Component {
 public:
  using State = std::function<void(engine::GameObject& target)>;

  std::map<std::string, State> states;
  std::string defaultState;
  // The state played last ("" before any).
  std::string currentState;

  bool HasState(const std::string& state) const { return states.count(state) > 0; }
  // Runs `state`; an unknown state does nothing.
  void Play(const std::string& state);
  void SetTrigger(const std::string& trigger) { Play(trigger); }

  void Describe(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
};

}  // namespace pq
