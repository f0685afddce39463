/*
 * Checks a level, answers questions about its goals and boosters, and converts it to and from
 * JSON. ReadJsonValue only fills the members; JsonSerializer calls Validate on the result
 * afterwards, so rules that span several members, such as the cell count, are tested there.
 * LevelToJson and ReadJsonValue use the same member names and the strict reader refuses others, so
 * a new member has to be added to both.
 */
#include "match3/Level.h"

#include "match3/JsonFields.h"

namespace pq {

std::string Level::Validate() const {
  // Tested before the product, since a negative size cast to size_t would become a huge number.
  if (width < 1 || height < 1)
    return "the board must be at least 1 x 1 (width " + std::to_string(width) + ", height " + std::to_string(height) +
           ")";
  size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (tiles.size() != cells)
    return "tiles holds " + std::to_string(tiles.size()) + " cells, width x height is " + std::to_string(cells);
  // The index in the messages is row-major: on a board 9 wide, tiles[20] is x 2, y 2.
  for (size_t i = 0; i < tiles.size(); ++i) {
    if (!tiles[i]) return "tiles[" + std::to_string(i) + "] is empty";
    auto* block = dynamic_cast<const BlockTile*>(tiles[i].get());
    if (block && block->type == BlockType::RandomBlock && availableColors.empty())
      return "tiles[" + std::to_string(i) + "] is a RandomBlock but availableColors is empty";
  }
  for (size_t i = 0; i < goals.size(); ++i)
    if (!goals[i]) return "goals[" + std::to_string(i) + "] is empty";
  return "";
}

int32_t Level::NeededCollectables() const {
  int32_t n = 0;
  // A null goal or one of another kind fails the cast and adds nothing; two Collectable goals of 2
  // and 3 give 5.
  for (const auto& g : goals)
    if (auto* c = dynamic_cast<const CollectBlockGoal*>(g.get()); c && c->blockType == BlockType::Collectable)
      n += c->amount;
  return n;
}

bool Level::OffersBooster(BoosterType type) const {
  const bool* on = availableBoosters.Find(type);
  return on && *on;
}

Json LevelToJson(const Level& level) {
  Json tiles = Json::array();
  // An empty cell is written as null, which keeps the later cells at their index.
  for (const auto& t : level.tiles) tiles.push_back(t ? t->ToJson() : Json());
  Json goals = Json::array();
  for (const auto& g : level.goals) goals.push_back(g ? g->ToJson() : Json());
  Json j;
  j["id"] = level.id;
  j["width"] = level.width;
  j["height"] = level.height;
  j["tiles"] = tiles;
  j["limitType"] = std::string(EnumName(level.limitType));
  j["limit"] = level.limit;
  j["penalty"] = level.penalty;
  j["goals"] = goals;
  j["availableColors"] = EnumListToJson(level.availableColors);
  j["score1"] = level.score1;
  j["score2"] = level.score2;
  j["score3"] = level.score3;
  j["awardBoostersWithRemainingMoves"] = level.awardBoostersWithRemainingMoves;
  j["awardedBoosterType"] = std::string(EnumName(level.awardedBoosterType));
  j["collectableChance"] = level.collectableChance;
  j["availableBoosters"] = EnumDictToJson(level.availableBoosters);
  return j;
}

void ReadJsonValue(const Json& j, const std::string& path, Level& out) {
  JsonObjectReader r(j, path, true);
  r.Field("id", out.id)
      .Field("width", out.width)
      .Field("height", out.height)
      .Field("tiles", out.tiles)
      .Field("limitType", out.limitType)
      .Field("limit", out.limit)
      .Field("penalty", out.penalty)
      .Field("goals", out.goals)
      .Field("availableColors", out.availableColors)
      .Field("score1", out.score1)
      .Field("score2", out.score2)
      .Field("score3", out.score3)
      .Field("awardBoostersWithRemainingMoves", out.awardBoostersWithRemainingMoves)
      .Field("awardedBoosterType", out.awardedBoosterType)
      .Field("collectableChance", out.collectableChance)
      .Field("availableBoosters", out.availableBoosters);
  // Comes after the last Field, or members not yet asked for would be refused as unknown.
  r.Finish();
}

}  // namespace pq
