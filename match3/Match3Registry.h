// Registers the match-3 scene ("GameScene") and the templates of its board: the tiles
// ("Match3/Tiles/Block1" ... "Block6", "Empty", "Ball", "Stone", "Collectable"), the boosters
// ("Match3/Boosters/HorizontalBomb", "VerticalBomb", "Dynamite", "ColorBomb"), the ice
// ("Match3/Blockers/Ice"), the effects ("Match3/Effects/..."), the floating score text
// ("Match3/ScoreText"), the goal entry ("Match3/GoalUiElement") and the level's popups
// ("Popups/BuyBoostersPopup", "LevelGoalsPopup", "LosePopup", "RegenLevelPopup",
// "BoosterAwardPopup", "InGameSettingsPopup", "ExitGamePopup"). The screen carries the
// limit, score, progress bar with its stars, goal row, score goal and settings button.
#pragma once

namespace engine {
class Resources;
class SceneManager;
}  // namespace engine

namespace pq {

inline constexpr const char* kMatch3SceneName = "GameScene";

void RegisterMatch3(engine::Resources& resources, engine::SceneManager& scenes);

}  // namespace pq
