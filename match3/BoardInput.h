// BoardInput: turns a press of the pointer into the board cell under it. The board's tiles are
// world sprites, so the press goes through the board view's camera to the collider with the
// highest sorting order; the interface never takes part in that test (the scene decides when
// to ask, see GameScene::Update). Holds no state.
#pragma once

#include <cstdint>
#include <optional>

namespace engine {
class GameObject;
}

namespace pq {

class BoardView;
class TileEntity;

// A press on or beside the board.
struct BoardTap {
  engine::GameObject* tile = nullptr;  // the tile object hit (one tagged "Block"), null beside the board
  TileEntity* entity = nullptr;        // its tile component, if it has one
  int32_t cell = -1;                   // its cell, -1 beside the board or for an object of no cell
  bool iced = false;                   // the cell lies under ice: it takes no tap
};

class BoardInput {
 public:
  // The press of this frame, or nothing when the pointer was not pressed in it.
  std::optional<BoardTap> Poll(const BoardView& view) const;
};

}  // namespace pq
