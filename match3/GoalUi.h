// GoalUi: the goal row of the match-3 screen. `group` holds one GoalUiElement per goal
// (GameUi::SetGoals builds it); UpdateGoals brings every entry up to the game state.
#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "match3/GameState.h"

namespace pq {

class GoalUi : public engine::Component {
 public:
  engine::Handle<engine::GameObject> group;

  void UpdateGoals(const GameState& state);
};

}  // namespace pq
