/*
 * Runs named state functions on the object; a missing or empty state returns before currentState
 * changes, so Describe keeps reporting the last one run.
 */
#include "ui/Animator.h"

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"

namespace pq {

void Animator::Play(const std::string& state) {
  auto it = states.find(state);
  if (it == states.end() || !it->second) return;
  currentState = state;
  it->second(*gameObject());
}

void Animator::OnEnable() {
  if (!defaultState.empty()) Play(defaultState);
}

void Animator::Describe(nlohmann::json& out) const { out["animatorState"] = currentState; }

}  // namespace pq
