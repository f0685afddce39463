// ServerReply: how the root object's facade reads the part every reply shares,
// {"code", "message", "data"} (protocol::Envelope), before an operation applies what "data"
// holds. Each operation has a ReplyPolicy: what an empty reply leads to, how "code" is
// compared, what "data" must be. The endpoint says whether "data" comes with refusals too;
// then it is read before the code, and a reply without it cannot be read at all.
//
// ReadReply throws ReplyError (ReplyReader.h) for a reply it cannot read: text that is not
// JSON, a missing or non-numeric code, "data" that is not an object, or what the policy calls
// unreadable. Plain data and one stateless function.
#pragma once

#include <optional>
#include <string>

#include "core/ReplyReader.h"
#include "protocol/Endpoint.h"

namespace pq {

struct ReplyPolicy {
  // What follows when a part of the reply is not as the operation needs it.
  enum class Then {
    DataAbnormal,  // the data-abnormal retry popup
    Ignore,        // nothing: the reply is dropped quietly
    Unreadable,    // the reply cannot be read (ReplyError)
    Accept,        // nothing wrong: reading goes on
  };
  // No reply: an empty text or null; and an object without members.
  Then missing = Then::Ignore;
  Then noMembers = Then::Ignore;
  // "code" compared with 1 as a number, or with "1" as a text (then 1.0 is a refusal).
  bool codeAsText = false;
  // When the code is 1: whether "data" is looked at, and what follows when it is absent, when
  // it is null (or an empty text), and when it is an object without members.
  bool readsData = true;
  Then dataAbsent = Then::DataAbnormal;
  Then dataNull = Then::DataAbnormal;
  Then dataEmpty = Then::DataAbnormal;
};

struct ServerReply {
  enum class Kind {
    Ignored,       // dropped by the policy
    Refused,       // a code other than 1; `reply` holds the server's "message"
    DataAbnormal,  // the policy asks for the data-abnormal popup
    Ok,            // `data` holds "data" (empty when not read, or null and accepted)
  };
  Kind kind = Kind::Ignored;
  JsonDict reply;  // the whole reply, when there was one
  // Ok: "data". Refused: "data" when the endpoint sends it with refusals (read before the code).
  std::optional<JsonDict> data;
  bool codeAccepted = false;  // the code was 1 (whatever "data" then led to)
};

ServerReply ReadReply(const std::string& text, const protocol::Endpoint& endpoint, const ReplyPolicy& policy);

}  // namespace pq
