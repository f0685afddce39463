// Registers the match-3 scene ("GameScene") and the templates of its board: the tiles
// ("Match3/Tiles/Block1" ... "Block6", "Empty", "Ball", "Stone", "Collectable"), the boosters
// ("Match3/Boosters/HorizontalBomb", "VerticalBomb", "Dynamite", "ColorBomb"), the ice
// ("Match3/Blockers/Ice"), the effects ("Match3/Effects/...") and the floating score text
// ("Match3/ScoreText"). The scene's screen carries the limit, score, progress bar with its
// stars, goal row, score goal, settings button and booster bar. It also registers the level's
// popups and goal entry through RegisterLevelPopups (LevelPopupTemplates.h), so that callers
// of this function get them as before.
#pragma once

namespace engine {
class Resources;
class SceneManager;
}  // namespace engine

namespace pq {

inline constexpr const char* kMatch3SceneName = "GameScene";

void RegisterMatch3(engine::Resources& resources, engine::SceneManager& scenes);

}  // namespace pq
