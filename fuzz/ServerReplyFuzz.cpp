// Server replies as the game reads them: for any text, any endpoint and any reading policy,
// a reply is either read or refused with ReplyError (which ends only the handler that read
// it); any other exception or a crash would end the game. The members each endpoint's
// "data" holds are then read by their types, as the operations read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ReplyReader.h"
#include "core/ServerReply.h"
#include "fuzz/FuzzCheck.h"
#include "protocol/Endpoints.h"

namespace {

using pq::ReplyPolicy;
using pq::ReplyReader;
using Then = ReplyPolicy::Then;
namespace protocol = pq::protocol;

Then ThenOf(std::uint8_t bits) { return Then(bits % 4); }

// Reads one member as its type says; a refusal is an answer, anything else escapes.
void ReadMember(const pq::JsonDict& dict, const protocol::Member& m) {
  try {
    switch (m.type) {
      case protocol::Type::Int:
        ReplyReader::Int(dict, m.name);
        break;
      case protocol::Type::Text:
        ReplyReader::Text(dict, m.name);
        break;
      case protocol::Type::Bool:
        ReplyReader::Bool(dict, m.name);
        break;
      case protocol::Type::BoolText:
        ReplyReader::BoolText(dict, m.name);
        break;
      case protocol::Type::Object:
        if (auto inner = ReplyReader::ObjOrNull(dict, m.name))
          for (const protocol::Member& sub : m.members) ReadMember(*inner, sub);
        break;
      case protocol::Type::List:
        ReplyReader::ListOrNull(dict, m.name);
        break;
      case protocol::Type::Any:
        ReplyReader::HasValue(dict, m.name);
        break;
    }
  } catch (const pq::ReplyError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const protocol::Endpoint& endpoint = *protocol::kEndpoints[data[0] % protocol::kEndpoints.size()];
  ReplyPolicy policy;
  policy.missing = ThenOf(data[1]);
  policy.noMembers = ThenOf(data[1] >> 2);
  policy.dataAbsent = ThenOf(data[1] >> 4);
  policy.dataNull = ThenOf(data[1] >> 6);
  policy.dataEmpty = ThenOf(data[2]);
  policy.codeAsText = data[2] & 4;
  policy.readsData = data[2] & 8;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

  try {
    pq::ServerReply reply = pq::ReadReply(text, endpoint, policy);
    if (reply.kind == pq::ServerReply::Kind::Ok && !reply.reply.empty())
      pqfuzz::Check(reply.codeAccepted, "a reply with members reads as Ok only with a code of 1");
    if (reply.data)
      for (const protocol::Member& m : endpoint.data) ReadMember(*reply.data, m);
  } catch (const pq::ReplyError&) {
  }
  return 0;
}
