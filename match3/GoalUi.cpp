/*
 * Passes the state to the group's direct children, skipping those without a GoalUiElement; an
 * empty handle does nothing.
 */
#include "match3/GoalUi.h"

#include "match3/GoalUiElement.h"

namespace pq {

void GoalUi::UpdateGoals(const GameState& state) {
  engine::GameObject* row = group.get();
  if (!row) return;
  for (engine::GameObject* child : row->GetChildren())
    if (auto* entry = child->GetComponent<GoalUiElement>()) entry->UpdateGoal(state);
}

}  // namespace pq
