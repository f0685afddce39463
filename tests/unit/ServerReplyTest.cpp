// How the facade reads a reply before an operation applies it (ReadReply under a policy and
// the endpoint's rule for "data" on refusals), and how a member is read as the type the
// protocol's table gives it.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/ServerReply.h"
#include "protocol/Endpoints.h"

namespace {

using pq::JsonDict;
using pq::ReadReply;
using pq::ReplyError;
using pq::ReplyPolicy;
using pq::ReplyReader;
using pq::ServerReply;
using Then = ReplyPolicy::Then;
using Kind = ServerReply::Kind;
namespace P = pq::protocol;

// By default an empty text, null or an object without members is ignored, while a successful code
// with absent, null or empty data is abnormal.
constexpr ReplyPolicy kDefault{};
// The code is compared by its text, so 1.0 differs from "1" and counts as a refusal, where the
// default policy cannot read it at all.
constexpr ReplyPolicy kCodeAsText{.codeAsText = true};
// Two separate settings are needed: missing governs the empty text, noMembers the object {}.
constexpr ReplyPolicy kEmptyIsAbnormal{.missing = Then::DataAbnormal, .noMembers = Then::DataAbnormal};
// An empty object is not stopped early but read like any other; it has no code, so the reading
// fails with a ReplyError.
constexpr ReplyPolicy kEmptyObjectReadOn{.noMembers = Then::Accept};
// The operation takes the data as it comes: {} is handed over as a success, but absent or null
// data cannot be read.
constexpr ReplyPolicy kDataTaken{
    .dataAbsent = Then::Unreadable, .dataNull = Then::Unreadable, .dataEmpty = Then::Accept};
// Null or empty data ends in Ignored although the code was a success; codeAccepted still tells the
// caller so.
constexpr ReplyPolicy kNullDataDropped{.dataNull = Then::Ignore, .dataEmpty = Then::Ignore};
// With data left unread, even "data":5 passes, which the default policy rejects as unreadable.
constexpr ReplyPolicy kCodeOnly{.readsData = false};
// Used with an endpoint whose refusals carry data. Null data makes a success unreadable but leaves
// a refusal a refusal. Absent data is unreadable even on a refusal, because that endpoint's data
// is read before its code.
constexpr ReplyPolicy kDataPresent{.dataNull = Then::Unreadable, .dataEmpty = Then::Accept};

// Each row pairs a reply text with an endpoint and a policy, since the outcome depends on all
// three: the same refusal with data hands over nothing for one endpoint and its data for another.
// To cover a new policy, add rows here; the loop below needs no change.
TEST(ServerReplyTest, EachReplyComesToTheOutcomeItsPolicyAndEndpointSay) {
  struct Case {
    const char* name;
    const char* text;
    const P::Endpoint& endpoint;
    ReplyPolicy policy;
    std::optional<Kind> kind;   // empty: the reply cannot be read
    std::optional<int> a = {};  // the member "a" of the data handed over
    // True once the code has passed, even if the outcome is then DataAbnormal or Ignored because
    // of the data; false for refusals and for texts in which no code was reached.
    bool codeAccepted = false;
  } cases[] = {
      {"empty text", "", P::kGetPropsNum, kDefault, Kind::Ignored},
      {"null", " null ", P::kGetPropsNum, kDefault, Kind::Ignored},
      {"object without members", "{}", P::kGetPropsNum, kDefault, Kind::Ignored},
      {"data", R"({"code":1,"data":{"a":1}})", P::kGetPropsNum, kDefault, Kind::Ok, 1, true},
      {"data as a JSON text", R"({"code":"1","data":"{\"a\":2}"})", P::kGetPropsNum, kDefault, Kind::Ok, 2, true},
      {"refusal", R"({"code":0,"message":"no","data":{"a":1}})", P::kGetPropsNum, kDefault, Kind::Refused},
      {"no data", R"({"code":1})", P::kGetPropsNum, kDefault, Kind::DataAbnormal, {}, true},
      {"null data", R"({"code":1,"data":null})", P::kGetPropsNum, kDefault, Kind::DataAbnormal, {}, true},
      {"empty data text", R"({"code":1,"data":""})", P::kGetPropsNum, kDefault, Kind::DataAbnormal, {}, true},
      {"data without members", R"({"code":1,"data":{}})", P::kGetPropsNum, kDefault, Kind::DataAbnormal, {}, true},
      {"data not an object", R"({"code":1,"data":5})", P::kGetPropsNum, kDefault, {}},
      {"no code", R"({"message":"x"})", P::kGetPropsNum, kDefault, {}},
      {"code 1.0 as a number", R"({"code":1.0,"data":{"a":1}})", P::kGetPropsNum, kDefault, {}},
      {"not JSON", "<html>", P::kGetPropsNum, kDefault, {}},
      // Compared as a text, 1.0 is a refusal and "1" passes.
      {"code 1.0 as a text", R"({"code":1.0,"message":"no","data":{"a":1}})", P::kGetBoxCoolingTime, kCodeAsText,
       Kind::Refused},
      {"code \"1\" as a text", R"({"code":"1","data":{"a":3}})", P::kGetBoxCoolingTime, kCodeAsText, Kind::Ok, 3, true},
      {"empty text, abnormal", "", P::kGetWeb, kEmptyIsAbnormal, Kind::DataAbnormal},
      {"no members, abnormal", "{}", P::kGetWeb, kEmptyIsAbnormal, Kind::DataAbnormal},
      {"no members, read on", "{}", P::kGetShopData, kEmptyObjectReadOn, {}},
      {"no data, taken as it comes", R"({"code":1})", P::kGetBuyGoods, kDataTaken, {}},
      {"null data, taken as it comes", R"({"code":1,"data":null})", P::kGetBuyGoods, kDataTaken, {}},
      {"no members, taken as it comes", R"({"code":1,"data":{}})", P::kGetBuyGoods, kDataTaken, Kind::Ok, {}, true},
      {"null data dropped", R"({"code":1,"data":null})", P::kUpdateLife, kNullDataDropped, Kind::Ignored, {}, true},
      {"code only", R"({"code":1})", P::kCancellation, kCodeOnly, Kind::Ok, {}, true},
      {"code only, data not looked at", R"({"code":1,"data":5})", P::kCancellation, kCodeOnly, Kind::Ok, {}, true},
      // Endpoints whose refusals carry "data" read it before the code.
      {"refusal with data", R"({"code":0,"message":"no","data":{"a":4}})", P::kGetTaskInfo, kDataPresent, Kind::Refused,
       4},
      {"refusal with null data", R"({"code":0,"message":"no","data":null})", P::kGetTaskInfo, kDataPresent,
       Kind::Refused},
      {"refusal without data", R"({"code":0,"message":"no"})", P::kGetTaskInfo, kDataPresent, {}},
      {"success with null data", R"({"code":1,"data":null})", P::kGetTaskInfo, kDataPresent, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row without a kind expects an exception, so there is no result to compare and the loop
    // moves on.
    if (!c.kind) {
      EXPECT_THROW(ReadReply(c.text, c.endpoint, c.policy), ReplyError);
      continue;
    }
    ServerReply r = ReadReply(c.text, c.endpoint, c.policy);
    EXPECT_EQ(r.kind, *c.kind);
    EXPECT_EQ(r.codeAccepted, c.codeAccepted);
    std::optional<int> a;
    // The value stays empty when no data is handed over or it lacks "a". The plain refusal row has
    // "a":1 in its text but expects nothing here, while the kGetTaskInfo refusal expects 4.
    if (r.data && r.data->Contains("a")) a = ReplyReader::Int(*r.data, "a");
    EXPECT_EQ(a, c.a);
    // Every refusal row must therefore send "no" as its message.
    if (r.kind == Kind::Refused) {
      EXPECT_EQ(ReplyReader::Read<P::Envelope::message>(r.reply), "no") << "the refusal keeps the server's words";
    }
  }
}

// One object carries members of several records, because a read looks up only the member it is
// asked for. The type named in the template argument decides which JSON forms are accepted and how
// they are converted.
TEST(ServerReplyTest, MembersAreReadAsTheirTableTypesThem) {
  JsonDict d = *ReplyReader::Object(R"({"goldNum":"12","goodsPrice":3,"isUnlock":true,"isActivation":"TRUE",
    "physicalStrengthInfo":"{\"currentNum\":4}","userPropVO":[{"propId":1}],"webGift":null,"data":[1]})");
  EXPECT_EQ(ReplyReader::Read<P::AssetsVO::goldNum>(d), 12) << "an integer as a text of digits";
  EXPECT_EQ(ReplyReader::Read<P::Goods::goodsPrice>(d), "3") << "a text: the value's text";
  // This member takes a JSON boolean only: the text "true" is rejected further down. The next one
  // takes a text such as "TRUE", so the two booleans are not interchangeable.
  EXPECT_TRUE(ReplyReader::Read<P::Goods::isUnlock>(d));
  EXPECT_TRUE(ReplyReader::Read<P::WebGift::isActivation>(d)) << "a boolean text in any case";
  // The member's value is a JSON text within JSON; it is parsed on reading, so the result can be
  // read from like any other object.
  JsonDict life = ReplyReader::Read<P::UpdateLifeData::physicalStrengthInfo>(d);
  EXPECT_EQ(ReplyReader::Read<P::PhysicalStrengthInfo::currentNum>(life), 4) << "an object sent as a JSON text";
  EXPECT_EQ(ReplyReader::Read<P::UsePropData::userPropVO>(d).size(), 1u);
  // The envelope's data has no fixed shape, so an array comes back as it was sent.
  EXPECT_EQ(ReplyReader::Read<P::Envelope::data>(d).json(), pq::Json::parse("[1]"));
  // Null is an answer for ReadOrNull but an error for Read, as the same member shows below.
  EXPECT_FALSE(ReplyReader::ReadOrNull<P::WebGiftData::webGift>(d).has_value());

  // What the type forbids cannot be read, and neither can what is absent or null.
  EXPECT_THROW(ReplyReader::Read<P::Goods::isUnlock>(*ReplyReader::Object(R"({"isUnlock":"true"})")), ReplyError);
  EXPECT_THROW(ReplyReader::Read<P::AssetsVO::goldNum>(*ReplyReader::Object(R"({"goldNum":true})")), ReplyError);
  EXPECT_THROW(ReplyReader::Read<P::AssetsVO::diamondNum>(d), ReplyError);
  EXPECT_THROW(ReplyReader::Read<P::WebGiftData::webGift>(d), ReplyError);
  EXPECT_THROW(ReplyReader::ReadOrNull<P::AssetsVO::diamondNum>(d), ReplyError) << "absent is not null";

  // A record's field read through a member of another type is a mistake in the code.
  std::int32_t n = 0;
  // The text "7" would convert to a number, yet the call fails: the match is judged by the
  // member's declared type against the variable's, not by the value. The same text through
  // goodsNum, an integer member, gives 7.
  EXPECT_THROW(ReplyReader::Field(pq::Json::parse(R"({"goodsId":"7"})"), P::Goods::goodsId, n), std::logic_error);
  ReplyReader::Field(pq::Json::parse(R"({"goodsNum":"7"})"), P::Goods::goodsNum, n);
  EXPECT_EQ(n, 7);
}

}  // namespace
