/*
 * Looks up prop counts and converts one prop at a time to and from JSON.
 */
#include "core/AllProp.h"

#include "core/ReplyReader.h"
#include "protocol/Replies.h"

namespace pq {

std::int32_t AllProp::SelPropNum(std::int32_t id) const {
  for (const PropItem& p : props)
    if (p.propId == id) return p.propNum;
  // A missing id and a listed prop with propNum 0 look the same to the caller.
  return 0;
}

void to_json(Json& j, const PropItem& p) { j = {{"propId", p.propId}, {"propNum", p.propNum}}; }

void from_json(const Json& j, PropItem& p) {
  ReplyReader::Field(j, protocol::Prop::propId, p.propId);
  ReplyReader::Field(j, protocol::Prop::propNum, p.propNum);
}

}  // namespace pq
