// GameConfiguration: the game-wide numbers of the match-3 game, read from the resource
// "game_configuration" once per level start (see docs/level-format.md). Members of the file
// that the record does not know are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/JsonManager.h"
#include "framework/OrderedDict.h"
#include "match3/TileTypes.h"

namespace pq {

// Points for one kind of tile, blocker or booster; tagged in the file as "BlockScore",
// "BlockerScore" or "BoosterScore", each with its own `type`.
struct TileScoreOverride {
  enum class Kind { Block, Blocker, Booster };
  Kind kind = Kind::Block;
  BlockType blockType = BlockType::Block1;                // Kind::Block
  BlockerType blockerType = BlockerType::None;            // Kind::Blocker
  BoosterType boosterType = BoosterType::HorizontalBomb;  // Kind::Booster
  int32_t score = 0;
};

// The camera zoom for one exact screen size in pixels.
struct ResolutionOverride {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  float zoomLevel = 0;
  float canvasScalingMatch = 0;  // kept, not read
};

class GameConfiguration {
 public:
  GameConfiguration();

  int32_t numExtraMoves = 0;  // granted by a continuation
  int32_t numExtraTime = 0;
  int32_t defaultTileScore = 0;
  std::vector<TileScoreOverride> tileScoreOverrides;
  // Group size that leaves each booster, in the order candidates are considered.
  OrderedDict<BoosterType, int32_t> boosterNeededMatches;
  float defaultZoomLevel = 0;
  std::vector<ResolutionOverride> resolutionOverrides;

  // Kept from the file; nothing in the game reads them.
  int32_t maxLives = 0, timeToNextLife = 0, livesRefillCost = 0, initialCoins = 0;
  int32_t extraMovesCost = 0, extraTimeCost = 0;
  OrderedDict<BoosterType, int32_t> ingameBoosterAmount;
  OrderedDict<BoosterType, int32_t> ingameBoosterCost;
  float defaultCanvasScalingMatch = 0;
  std::string adsGameIdIos, adsGameIdAndroid;
  bool adsTestMode = false;
  int32_t rewardedAdCoins = 0;

  // Points of the first override for the kind, else defaultTileScore.
  int32_t GetBlockScore(BlockType type) const;
  int32_t GetBoosterScore(BoosterType type) const;
  int32_t GetBlockerScore(BlockerType type) const;
  // The zoom of the first override of exactly this screen size, else defaultZoomLevel.
  float GetZoomLevel(int32_t screenWidth, int32_t screenHeight) const;
};

Json GameConfigurationToJson(const GameConfiguration& config);
void ReadJsonValue(const Json& j, const std::string& path, GameConfiguration& out);
void ReadJsonValue(const Json& j, const std::string& path, TileScoreOverride& out);
void ReadJsonValue(const Json& j, const std::string& path, ResolutionOverride& out);

}  // namespace pq
