/*
 * Translates the gift card's conditions between the struct and JSON. Writing spells the four keys
 * out, while reading takes them from protocol::ActivationInfoData, so a renamed field has to
 * change in both functions to survive a round trip.
 */
#include "core/ActivationInfo.h"

#include "core/ReplyReader.h"
#include "protocol/Endpoints.h"

namespace pq {

void to_json(Json& j, const ActivationInfo& info) {
  j = {{"requireBigTurntable", info.requireBigTurntable},
       {"requireLogin", info.requireLogin},
       {"currentBigTurntable", info.currentBigTurntable},
       {"currentIsLogin", info.currentIsLogin}};
}

void from_json(const Json& j, ActivationInfo& info) {
  ReplyReader::Field(j, protocol::ActivationInfoData::requireBigTurntable, info.requireBigTurntable);
  ReplyReader::Field(j, protocol::ActivationInfoData::requireLogin, info.requireLogin);
  ReplyReader::Field(j, protocol::ActivationInfoData::currentBigTurntable, info.currentBigTurntable);
  ReplyReader::Field(j, protocol::ActivationInfoData::currentIsLogin, info.currentIsLogin);
}

}  // namespace pq
