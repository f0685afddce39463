#include "core/ActivationInfo.h"

#include "core/ReplyReader.h"

namespace pq {

void to_json(Json& j, const ActivationInfo& info) {
  j = {{"requireBigTurntable", info.requireBigTurntable},
       {"requireLogin", info.requireLogin},
       {"currentBigTurntable", info.currentBigTurntable},
       {"currentIsLogin", info.currentIsLogin}};
}

void from_json(const Json& j, ActivationInfo& info) {
  ReplyReader::FieldInt(j, "requireBigTurntable", info.requireBigTurntable);
  ReplyReader::FieldBool(j, "requireLogin", info.requireLogin);
  ReplyReader::FieldInt(j, "currentBigTurntable", info.currentBigTurntable);
  ReplyReader::FieldBool(j, "currentIsLogin", info.currentIsLogin);
}

}  // namespace pq
