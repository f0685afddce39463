/*
 * Supplies the default booster settings, answers score and zoom lookups, and converts the whole
 * configuration to and from JSON. The lookups search a list of overrides and fall back to a
 * default value. In JSON a score override carries a type tag, which tells the reader which of the
 * three tile enums its "type" value belongs to. The writer and the readers name the same keys, so
 * a new setting has to be added to both sides.
 */
#include "match3/GameConfiguration.h"

#include "match3/JsonFields.h"

namespace pq {

GameConfiguration::GameConfiguration() {
  // Both line bombs have the same threshold of 5, so the number alone does not decide between
  // them.
  boosterNeededMatches.Add(BoosterType::HorizontalBomb, 5);
  boosterNeededMatches.Add(BoosterType::VerticalBomb, 5);
  boosterNeededMatches.Add(BoosterType::Dynamite, 6);
  boosterNeededMatches.Add(BoosterType::ColorBomb, 7);
  // Going through the enum's members gives a newly added booster an amount and a cost without a
  // change here; its needed matches still have to be added above.
  for (BoosterType t : EnumMembers<BoosterType>()) {
    ingameBoosterAmount.Add(t, 1);
    ingameBoosterCost.Add(t, 100);
  }
}

// The first matching override wins, so a later duplicate for the same block has no effect. The
// kind is compared before the type because an entry has a field for each of the three enums, and
// only the one its kind names is meaningful.
int32_t GameConfiguration::GetBlockScore(BlockType type) const {
  for (const auto& o : tileScoreOverrides)
    if (o.kind == TileScoreOverride::Kind::Block && o.blockType == type) return o.score;
  return defaultTileScore;
}

// Works like GetBlockScore but accepts only Booster entries, so a block override never changes a
// booster's score.
int32_t GameConfiguration::GetBoosterScore(BoosterType type) const {
  for (const auto& o : tileScoreOverrides)
    if (o.kind == TileScoreOverride::Kind::Booster && o.boosterType == type) return o.score;
  return defaultTileScore;
}

// A blocker without an entry of its own scores the same default as a block or a booster.
int32_t GameConfiguration::GetBlockerScore(BlockerType type) const {
  for (const auto& o : tileScoreOverrides)
    if (o.kind == TileScoreOverride::Kind::Blocker && o.blockerType == type) return o.score;
  return defaultTileScore;
}

// Width and height must both match exactly: an entry for 1080 × 1920 does not apply to 1920 × 1080
// or to 1080 × 1921, which get the default zoom.
float GameConfiguration::GetZoomLevel(int32_t screenWidth, int32_t screenHeight) const {
  for (const auto& r : resolutionOverrides)
    if (r.width == screenWidth && r.height == screenHeight) return r.zoomLevel;
  return defaultZoomLevel;
}

namespace {

// Writes only the enum that the kind selects, by name rather than by number. The names in the file
// therefore survive a reordering of the enum, but not a renaming of its members.
Json OverrideToJson(const TileScoreOverride& o) {
  Json j;
  switch (o.kind) {
    case TileScoreOverride::Kind::Block:
      j[kTypeTag] = "BlockScore";
      j["type"] = std::string(EnumName(o.blockType));
      break;
    case TileScoreOverride::Kind::Blocker:
      j[kTypeTag] = "BlockerScore";
      j["type"] = std::string(EnumName(o.blockerType));
      break;
    case TileScoreOverride::Kind::Booster:
      j[kTypeTag] = "BoosterScore";
      j["type"] = std::string(EnumName(o.boosterType));
      break;
  }
  j["score"] = o.score;
  return j;
}

}  // namespace

Json GameConfigurationToJson(const GameConfiguration& c) {
  // Starting from an explicit array makes an empty list come out as an empty array, not as null.
  Json overrides = Json::array();
  for (const auto& o : c.tileScoreOverrides) overrides.push_back(OverrideToJson(o));
  Json resolutions = Json::array();
  for (const auto& r : c.resolutionOverrides)
    resolutions.push_back({{"name", r.name},
                           {"width", r.width},
                           {"height", r.height},
                           {"zoomLevel", r.zoomLevel},
                           {"canvasScalingMatch", r.canvasScalingMatch}});
  Json j;
  j["maxLives"] = c.maxLives;
  j["timeToNextLife"] = c.timeToNextLife;
  j["livesRefillCost"] = c.livesRefillCost;
  j["initialCoins"] = c.initialCoins;
  j["numExtraMoves"] = c.numExtraMoves;
  j["extraMovesCost"] = c.extraMovesCost;
  j["numExtraTime"] = c.numExtraTime;
  j["extraTimeCost"] = c.extraTimeCost;
  j["defaultTileScore"] = c.defaultTileScore;
  j["tileScoreOverrides"] = overrides;
  // The three booster tables go through EnumDictToJson, while plain numbers, strings and flags are
  // assigned directly.
  j["boosterNeededMatches"] = EnumDictToJson(c.boosterNeededMatches);
  j["ingameBoosterAmount"] = EnumDictToJson(c.ingameBoosterAmount);
  j["ingameBoosterCost"] = EnumDictToJson(c.ingameBoosterCost);
  j["defaultZoomLevel"] = c.defaultZoomLevel;
  j["defaultCanvasScalingMatch"] = c.defaultCanvasScalingMatch;
  j["resolutionOverrides"] = resolutions;
  j["adsGameIdIos"] = c.adsGameIdIos;
  j["adsGameIdAndroid"] = c.adsGameIdAndroid;
  j["adsTestMode"] = c.adsTestMode;
  j["rewardedAdCoins"] = c.rewardedAdCoins;
  return j;
}

void ReadJsonValue(const Json& j, const std::string& path, TileScoreOverride& out) {
  // The tag has to be read first, because it decides which enum the "type" text is parsed as.
  std::string kind = ReadTypeTag(j, path);
  JsonObjectReader r(j, path, false);
  if (kind == "BlockScore") {
    out.kind = TileScoreOverride::Kind::Block;
    r.Field("type", out.blockType);
  } else if (kind == "BlockerScore") {
    out.kind = TileScoreOverride::Kind::Blocker;
    r.Field("type", out.blockerType);
  } else if (kind == "BoosterScore") {
    out.kind = TileScoreOverride::Kind::Booster;
    r.Field("type", out.boosterType);
  } else {
    // The message includes the path and the accepted tags, so a mistake in a hand-edited file can
    // be found. A new kind needs a branch here, a case in OverrideToJson and its tag in this text.
    JsonFieldError(path, "unknown score kind \"" + kind + "\" (one of BlockScore, BlockerScore, BoosterScore)");
  }
  // The score is common to the three kinds, so it is read once after the branches.
  r.Field("score", out.score);
}

// Reads one element of "resolutionOverrides"; its keys must stay equal to those
// GameConfigurationToJson writes.
void ReadJsonValue(const Json& j, const std::string& path, ResolutionOverride& out) {
  JsonObjectReader r(j, path, false);
  r.Field("name", out.name)
      .Field("width", out.width)
      .Field("height", out.height)
      .Field("zoomLevel", out.zoomLevel)
      .Field("canvasScalingMatch", out.canvasScalingMatch);
}

// Nested values are read by type: the override lists contain the records that the two overloads
// above handle, so those overloads define the format of each element.
void ReadJsonValue(const Json& j, const std::string& path, GameConfiguration& out) {
  JsonObjectReader r(j, path, false);
  r.Field("maxLives", out.maxLives)
      .Field("timeToNextLife", out.timeToNextLife)
      .Field("livesRefillCost", out.livesRefillCost)
      .Field("initialCoins", out.initialCoins)
      .Field("numExtraMoves", out.numExtraMoves)
      .Field("extraMovesCost", out.extraMovesCost)
      .Field("numExtraTime", out.numExtraTime)
      .Field("extraTimeCost", out.extraTimeCost)
      .Field("defaultTileScore", out.defaultTileScore)
      .Field("tileScoreOverrides", out.tileScoreOverrides)
      .Field("boosterNeededMatches", out.boosterNeededMatches)
      .Field("ingameBoosterAmount", out.ingameBoosterAmount)
      .Field("ingameBoosterCost", out.ingameBoosterCost)
      .Field("defaultZoomLevel", out.defaultZoomLevel)
      .Field("defaultCanvasScalingMatch", out.defaultCanvasScalingMatch)
      .Field("resolutionOverrides", out.resolutionOverrides)
      .Field("adsGameIdIos", out.adsGameIdIos)
      .Field("adsGameIdAndroid", out.adsGameIdAndroid)
      .Field("adsTestMode", out.adsTestMode)
      .Field("rewardedAdCoins", out.rewardedAdCoins);
}

}  // namespace pq
