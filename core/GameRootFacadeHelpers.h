// Helpers shared by the files of GameRoot's server operations (GameRootFacade.cpp,
// GameRootLevels.cpp, GameRootTasksAndGift.cpp): short names for the reply reader, the reply
// policies several operations use, and copying the balances of a reply. Internal to core:
// nothing outside the facade includes this header.
#pragma once

#include "core/ReplyReader.h"
#include "core/ServerReply.h"
#include "core/UserManager.h"
#include "protocol/Replies.h"

// A namespace of its own, so that these short names and inline helpers stay out of the rest of
// pq; the facade's files bring it in whole.
namespace pq::facade_detail {

using RR = ReplyReader;
using Kind = ServerReply::Kind;
using Then = ReplyPolicy::Then;
namespace P = protocol;

// The policies shared by several operations (the defaults: an empty reply is dropped, "code"
// is a number, "data" must be an object with members or the data-abnormal popup comes).
inline constexpr ReplyPolicy kDataObject{};
inline constexpr ReplyPolicy kDataObjectCodeAsText{.codeAsText = true};
// An empty reply, too, offers the data-abnormal popup.
inline constexpr ReplyPolicy kDataObjectOrAbnormal{.missing = Then::DataAbnormal, .noMembers = Then::DataAbnormal};
// "data" must be present; null cannot be read, an object without members goes on.
inline constexpr ReplyPolicy kDataPresent{.dataNull = Then::Unreadable, .dataEmpty = Then::Accept};

// The balances after an operation.
inline void CopyAssets(UserManager& um, const JsonDict& assets) {
  um.goldNum = RR::Read<P::AssetsVO::goldNum>(assets);
  um.diamondNum = RR::Read<P::AssetsVO::diamondNum>(assets);
}

}  // namespace pq::facade_detail
