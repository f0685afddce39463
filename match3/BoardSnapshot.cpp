/*
 * Turns the board into strings, one per row, and wraps them with the level, limit, score and flow
 * state. BoardRows does the walk over the cells and works on a board without a scene;
 * BoardSnapshot reuses its result.
 */
#include "match3/BoardSnapshot.h"

#include <string>

#include "match3/Board.h"
#include "match3/GameScene.h"

namespace pq {

namespace {

char CellLetter(const BoardTile& tile) {
  if (tile.IsBooster()) {
    // Indexed by the value of boosterType, so the order here must follow that enum; a value
    // outside the table gives '?'.
    static constexpr char kBoosters[] = {'H', 'V', 'D', 'X'};
    int k = static_cast<int>(tile.boosterType);
    return k >= 0 && k < 4 ? kBoosters[k] : '?';
  }
  if (!tile.IsBlock()) return ' ';
  switch (tile.blockType) {
    case BlockType::Empty:
      return '.';
    case BlockType::Ball:
      return 'b';
    case BlockType::Stone:
      return 's';
    case BlockType::Collectable:
      return 'c';
    default:
      break;
  }
  // The enum value is the offset from '1': a colour of value 2 becomes '3'.
  if (IsColorType(tile.blockType)) return static_cast<char>('1' + static_cast<int>(tile.blockType));
  return '?';
}

}  // namespace

nlohmann::json BoardRows(const Board& board) {
  nlohmann::json rows = nlohmann::json::array(), ice = nlohmann::json::array();
  for (int32_t y = 0; y < board.height(); ++y) {
    std::string row, iceRow;
    for (int32_t x = 0; x < board.width(); ++x) {
      row += CellLetter(board.At(x, y));
      // Ice has its own string because a cell can hold a tile and ice at once.
      iceRow += board.HasIce(board.Index(x, y)) ? '#' : ' ';
    }
    rows.push_back(row);
    ice.push_back(iceRow);
  }
  // The list of key and value pairs becomes a JSON object.
  return {{"rows", rows}, {"ice", ice}};
}

nlohmann::json BoardSnapshot(const GameScene& scene) {
  const Board* board = scene.board.get();
  if (!board) return nullptr;
  nlohmann::json cells = BoardRows(*board);
  return {{"levelId", scene.level.id},
          {"width", board->width()},
          {"height", board->height()},
          {"rows", cells["rows"]},
          {"ice", cells["ice"]},
          {"limitType", scene.level.limitType == LimitType::Moves ? "Moves" : "Time"},
          {"currentLimit", scene.flow.currentLimit},
          {"score", scene.gameState.score},
          {"gameStarted", scene.gameStarted},
          {"gameFinished", scene.flow.gameFinished},
          {"awardingBoosters", scene.flow.currentlyAwardingBoosters}};
}

}  // namespace pq
