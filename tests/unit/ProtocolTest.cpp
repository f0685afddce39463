// The endpoint table: paths are unique and found, request records go out in table order with
// null for unset texts, and come back in the forgiving way replies are read.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/Endpoints.h"
#include "protocol/RecordJson.h"

namespace pq::protocol {
namespace {

TEST(ProtocolTest, EveryEndpointHasItsOwnPathAndIsFoundByIt) {
  std::set<std::string_view> paths, names;
  for (const Endpoint* e : kEndpoints) {
    EXPECT_TRUE(paths.insert(e->path).second) << e->path;
    EXPECT_TRUE(names.insert(e->name).second) << e->name;
    EXPECT_EQ(Find(e->path), e);
    EXPECT_EQ(e->method == Method::Get, e->body == Body::None) << e->path;
    EXPECT_EQ(e->body == Body::Record, !e->request.empty()) << e->path;
  }
  EXPECT_EQ(Find("/levelGame/unknown"), nullptr);
  EXPECT_EQ(Find(""), nullptr);
}

TEST(ProtocolTest, RecordsAreWrittenInTableOrderWithNullForUnsetTexts) {
  struct Case {
    std::string written, expected;
  };
  const Case cases[] = {
      {ToJsonText(ReqGameFinishData{12, "1001#5", 3}), R"({"playLevel":12,"num":"1001#5","starNum":3})"},
      {ToJsonText(ReqBuyGoods{2, std::nullopt}), R"({"vdoNum":2,"goodsId":null})"},
      {ToJsonText(ReqGetBoxReward{}), R"({"num":null})"},
      {ToJsonText(RepLoginBodyInfo{"d", "a", 2, {}, "n", {}, "t"}),
       R"({"device":"d","account":"a","accountType":2,"avatar":null,"name":"n","mail":null,"idToken":"t"})"},
      // Invalid UTF-8 cannot break the body.
      {ToJsonText(ReqInstallReferrerInfo{std::string("a\xff")}), "{\"callbackData\":\"a\xef\xbf\xbd\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(ProtocolTest, RecordsAreReadWithDigitTextsAndDefaultsForMissingMembers) {
  auto read = [](const char* text) { return nlohmann::ordered_json::parse(text).get<ReqBuyProp>(); };
  ReqBuyProp a = read(R"({"propId":"7","vdoNum":3})");
  EXPECT_EQ(a.propId, 7);
  EXPECT_EQ(a.vdoNum, 3);
  EXPECT_EQ(a.type, 0);
  EXPECT_EQ(read(R"({"propId":null,"type":4})").propId, 0);
  EXPECT_THROW(read(R"({"propId":"7x"})"), std::invalid_argument);
  EXPECT_THROW(read(R"({"propId":"99999999999"})"), std::invalid_argument);
  EXPECT_ANY_THROW(read(R"({"propId":[1]})"));
}

}  // namespace
}  // namespace pq::protocol
