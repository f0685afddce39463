/*
 * Writes the two kinds of level cell to JSON and reads them back, with the type tag deciding which
 * class is built.
 */
#include "match3/LevelTile.h"

#include "match3/JsonFields.h"

namespace pq {

// The tag must equal the kind that ReadJsonValue compares with, or a written cell cannot be read
// back.
Json BlockTile::ToJson() const {
  return {{kTypeTag, "BlockTile"},
          {"blockerType", std::string(EnumName(blockerType))},
          {"type", std::string(EnumName(type))}};
}

Json BoosterTile::ToJson() const {
  return {{kTypeTag, "BoosterTile"},
          {"blockerType", std::string(EnumName(blockerType))},
          {"type", std::string(EnumName(type))}};
}

void ReadJsonValue(const Json& j, const std::string& path, std::shared_ptr<LevelTile>& out) {
  // Read first, because the fields depend on it: "type" is a BlockType in one kind and a
  // BoosterType in the other.
  std::string kind = ReadTypeTag(j, path);
  JsonObjectReader r(j, path, true);
  if (kind == "BlockTile") {
    auto t = std::make_shared<BlockTile>();
    r.Field("blockerType", t->blockerType).Field("type", t->type);
    out = t;
  } else if (kind == "BoosterTile") {
    auto t = std::make_shared<BoosterTile>();
    r.Field("blockerType", t->blockerType).Field("type", t->type);
    out = t;
  } else {
    JsonFieldError(path, "unknown cell kind \"" + kind + "\" (one of BlockTile, BoosterTile)");
  }
  r.Finish();
}

}  // namespace pq
