// The cells of a level file. Each entry of a level's `tiles` is one of the two concrete kinds,
// tagged in the file with "$type": "BlockTile" (a block kind) or "BoosterTile" (the cell starts
// with that booster). Immutable once loaded and shared between copies of a level.
#pragma once

#include <memory>
#include <string>

#include "framework/JsonManager.h"
#include "match3/TileTypes.h"

namespace pq {

class LevelTile {
 public:
  virtual ~LevelTile() = default;
  BlockerType blockerType = BlockerType::None;  // Ice: the cell starts under an ice cover
  virtual Json ToJson() const = 0;
};

class BlockTile : public LevelTile {
 public:
  BlockType type = BlockType::Block1;
  Json ToJson() const override;
};

class BoosterTile : public LevelTile {
 public:
  BoosterType type = BoosterType::HorizontalBomb;
  Json ToJson() const override;
};

void ReadJsonValue(const Json& j, const std::string& path, std::shared_ptr<LevelTile>& out);

}  // namespace pq
