// Templates of the level's popups and of its goal entry: "Popups/BuyBoostersPopup",
// "LevelGoalsPopup", "LosePopup", "RegenLevelPopup", "BoosterAwardPopup",
// "InGameSettingsPopup", "ExitGamePopup" and "Match3/GoalUiElement". RegisterMatch3 registers
// them; the goal row is here too because the match-3 screen lays out its goals the same way.
#pragma once

#include "engine/Math.h"

namespace engine {
class GameObject;
class Resources;
}  // namespace engine

namespace pq {

void RegisterLevelPopups(engine::Resources& resources);

// A row of goal entries under `parent`, laid out from the centre.
engine::GameObject* AddGoalGroup(engine::GameObject* parent, engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size);

}  // namespace pq
