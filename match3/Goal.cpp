/*
 * Tests collect goals against the tallies in GameState and converts goals to and from tagged JSON.
 * ToJson and the reader must use the same tags and field names, or a written goal cannot be read
 * back.
 */
#include "match3/Goal.h"

#include "match3/JsonFields.h"

namespace pq {

bool CollectBlockGoal::IsComplete(const GameState& state) const {
  // A kind without an entry counts as 0. With an amount of 20, a tally of 19 is incomplete and 20
  // is complete; an amount of 0 is met from the start.
  const int32_t* n = state.collectedBlocks.Find(blockType);
  return (n ? *n : 0) >= amount;
}

bool CollectBlockerGoal::IsComplete(const GameState& state) const {
  const int32_t* n = state.collectedBlockers.Find(blockerType);
  return (n ? *n : 0) >= amount;
}

Json ReachScoreGoal::ToJson() const { return {{kTypeTag, KindName()}, {"score", score}}; }

Json CollectBlockGoal::ToJson() const {
  return {{kTypeTag, KindName()}, {"blockType", std::string(EnumName(blockType))}, {"amount", amount}};
}

Json CollectBlockerGoal::ToJson() const {
  return {{kTypeTag, KindName()}, {"blockerType", std::string(EnumName(blockerType))}, {"amount", amount}};
}

void ReadJsonValue(const Json& j, const std::string& path, std::shared_ptr<Goal>& out) {
  // The tag is read first because it decides which class is created and which fields are expected.
  std::string kind = ReadTypeTag(j, path);
  JsonObjectReader r(j, path, true);
  if (kind == "ReachScoreGoal") {
    auto g = std::make_shared<ReachScoreGoal>();
    r.Field("score", g->score);
    out = g;
  } else if (kind == "CollectBlockGoal") {
    auto g = std::make_shared<CollectBlockGoal>();
    r.Field("blockType", g->blockType).Field("amount", g->amount);
    out = g;
  } else if (kind == "CollectBlockerGoal") {
    auto g = std::make_shared<CollectBlockerGoal>();
    r.Field("blockerType", g->blockerType).Field("amount", g->amount);
    out = g;
  } else {
    JsonFieldError(path,
                   "unknown goal kind \"" + kind + "\" (one of ReachScoreGoal, CollectBlockGoal, CollectBlockerGoal)");
  }
  r.Finish();
}

}  // namespace pq
