/*
 * Judges a reply in a fixed order: is there an object, is the code accepted, is "data" fit for
 * use. Each shortcoming goes through Conclude, which turns the policy's choice into a kind or a
 * ReplyError, so operations differ by policy and not by parsing code.
 */
#include "core/ServerReply.h"

#include "protocol/Replies.h"

namespace pq {

namespace {

using RR = ReplyReader;
using Then = ReplyPolicy::Then;
using Kind = ServerReply::Kind;
using protocol::Envelope;

// `reply` concluded as `then` says; `why` is the reason when it cannot be read.
ServerReply Conclude(ServerReply reply, Then then, const char* why) {
  switch (then) {
    case Then::DataAbnormal:
      reply.kind = Kind::DataAbnormal;
      break;
    case Then::Ignore:
      reply.kind = Kind::Ignored;
      break;
    case Then::Unreadable:
      throw ReplyError(why);
    case Then::Accept:
      reply.kind = Kind::Ok;
      break;
  }
  return reply;
}

}  // namespace

ServerReply ReadReply(const std::string& text, const protocol::Endpoint& endpoint, const ReplyPolicy& policy) {
  ServerReply out;
  std::optional<JsonDict> reply = RR::Object(text);
  if (!reply) return Conclude(std::move(out), policy.missing, "an empty reply");
  // With Accept, an object without members goes on to the code check and throws there for lack of
  // "code".
  if (reply->empty() && policy.noMembers != Then::Accept)
    return Conclude(std::move(out), policy.noMembers, "a reply without members");
  out.reply = std::move(*reply);
  const JsonDict& r = out.reply;

  // Read before the code, so that a refusal without "data" cannot be read either.
  if (endpoint.dataOnRefusal) out.data = RR::ObjOrNull(r, Envelope::data.name);
  // The two comparisons differ for a code sent as the text "01": it parses to 1 and is accepted as
  // a number, but is refused as a text.
  out.codeAccepted = policy.codeAsText ? RR::Text(r, Envelope::code.name) == std::to_string(Envelope::kSuccess)
                                       : RR::Int(r, Envelope::code.name) == Envelope::kSuccess;
  if (!out.codeAccepted) {
    out.kind = Kind::Refused;
    return out;
  }
  if (!policy.readsData) {
    out.kind = Kind::Ok;
    return out;
  }
  if (!endpoint.dataOnRefusal) {
    // Absence must be tested first, because ObjOrNull throws for an absent member and the policy's
    // dataAbsent would never apply.
    if (!RR::Has(r, Envelope::data)) return Conclude(std::move(out), policy.dataAbsent, "no member \"data\"");
    out.data = RR::ObjOrNull(r, Envelope::data.name);
  }
  // If dataNull is Accept, the kind is Ok while data stays empty, so such an operation must test
  // data before using it.
  if (!out.data) return Conclude(std::move(out), policy.dataNull, "\"data\" holds no object");
  if (out.data->empty()) return Conclude(std::move(out), policy.dataEmpty, "\"data\" has no members");
  out.kind = Kind::Ok;
  return out;
}

}  // namespace pq
