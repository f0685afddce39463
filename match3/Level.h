// Level: one level file ("Levels/<n>"), as read from JSON (see docs/level-format.md).
// Copies share their cell and goal records, which are never changed after loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/JsonManager.h"
#include "framework/OrderedDict.h"
#include "match3/Goal.h"
#include "match3/LevelTile.h"
#include "match3/TileTypes.h"

namespace pq {

class Level {
 public:
  int32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  // width × height cells, row-major from the top row: cell (x, y) is tiles[x + y × width].
  std::vector<std::shared_ptr<LevelTile>> tiles;
  LimitType limitType = LimitType::Moves;
  int32_t limit = 0;    // moves, or seconds
  int32_t penalty = 0;  // moves or seconds lost by a tap on a lone block
  std::vector<std::shared_ptr<Goal>> goals;
  std::vector<ColorBlockType> availableColors;  // random cells, refills, colour bombs
  int32_t score1 = 0, score2 = 0, score3 = 0;
  bool awardBoostersWithRemainingMoves = false;
  BoosterType awardedBoosterType = BoosterType::HorizontalBomb;
  int32_t collectableChance = 0;  // percent
  OrderedDict<BoosterType, bool> availableBoosters;

  // The reason the level cannot be played, or "" when it can: a board of at least 1 × 1,
  // exactly width × height cells, and a colour to draw when a cell is random.
  std::string Validate() const;

  // Collectables the goals ask for (the sum over CollectBlockGoal entries for Collectable).
  int32_t NeededCollectables() const;
  // Whether the level offers a purchasable booster (a kind it does not list is not offered).
  bool OffersBooster(BoosterType type) const;
};

Json LevelToJson(const Level& level);
void ReadJsonValue(const Json& j, const std::string& path, Level& out);

}  // namespace pq
