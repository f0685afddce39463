// BoardSnapshot: the live match-3 board as plain JSON for the automation channel, so a test
// or a bot outside the process can see what it would tap. Rows run from the top; one letter
// per cell: "1"-"6" colour blocks, "." hole, "b" ball, "s" stone, "c" collectable, "H" "V"
// "D" "X" the four boosters, " " a cell without a tile; "#" in the ice rows marks ice.
#pragma once

#include <nlohmann/json.hpp>

namespace pq {

class Board;
class GameScene;

// null when the scene has no board.
nlohmann::json BoardSnapshot(const GameScene& scene);
// The cells of any board in the same letters: {"rows": [...], "ice": [...]}.
nlohmann::json BoardRows(const Board& board);

}  // namespace pq
