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
class GameObject;
class Resources;
class SceneManager;
}  // namespace engine

namespace pq {

inline constexpr const char* kMatch3SceneName = "GameScene";

void RegisterMatch3(engine::Resources& resources, engine::SceneManager& scenes);

class BoardView;

// The board's parts as the match-3 scene has them, for any scene that shows a board with the
// game's look (the level editor): the spacing and background cells of `view`, the level anchor
// and the tile, ice and effect pools under `sceneObject`, and, when `scoreTexts` is given, the
// floating score texts on it. Needs the templates RegisterMatch3 registers.
void SetUpBoardView(engine::GameObject* sceneObject, engine::GameObject* scoreTexts, BoardView& view);

}  // namespace pq
