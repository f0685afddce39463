// The endpoint table: paths are unique and found, request records go out in table order with
// null for unset texts, and come back in the forgiving way replies are read. And the check of
// reply data against the tables, which the server tests use.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/Endpoints.h"
#include "protocol/RecordJson.h"
#include "tests/unit/ProtocolCheck.h"

namespace pq::protocol {
namespace {

TEST(ProtocolTest, EveryEndpointHasItsOwnPathAndIsFoundByIt) {
  // insert().second turns false on a repeat, so two endpoints that share a path or a name fail at
  // the second one, which the message names.
  std::set<std::string_view> paths, names;
  for (const Endpoint* e : kEndpoints) {
    EXPECT_TRUE(paths.insert(e->path).second) << e->path;
    EXPECT_TRUE(names.insert(e->name).second) << e->name;
    EXPECT_EQ(Find(e->path), e);
    // Equality of two conditions checks both directions: a Get endpoint has no body, and an
    // endpoint without a body is a Get.
    EXPECT_EQ(e->method == Method::Get, e->body == Body::None) << e->path;
    // Only a record body has a request table. An endpoint with another kind of body must leave its
    // table empty, or this fails.
    EXPECT_EQ(e->body == Body::Record, !e->request.empty()) << e->path;
  }
  EXPECT_EQ(Find("/levelGame/unknown"), nullptr);
  EXPECT_EQ(Find(""), nullptr);
}

TEST(ProtocolTest, RecordsAreWrittenInTableOrderWithNullForUnsetTexts) {
  struct Case {
    std::string written, expected;
  };
  // The texts are compared whole, so a change in the order of a record's table breaks a case here
  // even if the JSON still means the same.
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
  // Reading goes through nlohmann's get, so these checks cover the conversion that the record type
  // registers with the library.
  auto read = [](const char* text) { return nlohmann::ordered_json::parse(text).get<ReqBuyProp>(); };
  ReqBuyProp a = read(R"({"propId":"7","vdoNum":3})");
  EXPECT_EQ(a.propId, 7);
  EXPECT_EQ(a.vdoNum, 3);
  EXPECT_EQ(a.type, 0);
  // A null is read like a missing member: both leave the default 0.
  EXPECT_EQ(read(R"({"propId":null,"type":4})").propId, 0);
  // The whole text must be a number, so "7x" is refused rather than read as 7. The next text is
  // all digits but lies above the 32-bit limit of 2147483647.
  EXPECT_THROW(read(R"({"propId":"7x"})"), std::invalid_argument);
  EXPECT_THROW(read(R"({"propId":"99999999999"})"), std::invalid_argument);
  EXPECT_ANY_THROW(read(R"({"propId":[1]})"));
}

constexpr Member kItem[] = {Int("id"), Text("icon")};
// One member of each kind the cases below break. "name" may be null but not absent, while "assets"
// may be absent, which is why the good record can leave it out.
constexpr Member kRecord[] = {Int("n"),
                              Bool("flag"),
                              BoolText("active"),
                              Text("name").Nullable(),
                              Object("assets", AssetsVO::members).Optional(),
                              List("items", kItem)};

TEST(ProtocolCheckTest, FlagsMissingMembersWrongTypesAndBadItemsInsideRecordsAndLists) {
  // Integers appear here both as numbers and as texts, one with a sign, because replies may use
  // either form. "active" is a boolean sent as text, unlike "flag".
  const auto good = nlohmann::json::parse(
      R"({"n":"-12","flag":true,"active":"false","name":null,"items":[{"id":1,"icon":"a"},{"id":"2","icon":""}]})");
  EXPECT_EQ(pqtest::DataProblems(good, kRecord), "");
  EXPECT_EQ(pqtest::DataProblems(nlohmann::json::object(), {}), "") << "an empty table asks for an object only";

  struct Case {
    const char* member;
    const char* value;  // JSON put in place of the good one
    const char* problem;
  };
  const Case cases[] = {
      {"n", "null", "data.n: expected a value, not null"},
      {"n", "1.5", "data.n: expected a 32-bit integer"},
      {"n", R"("12x")", "data.n: expected a 32-bit integer"},
      {"n", "4000000000", "data.n: expected a 32-bit integer"},
      {"n", R"("4000000000")", "data.n: expected a 32-bit integer"},
      {"flag", R"("true")", "data.flag: expected a JSON boolean"},
      {"active", "true", "data.active: expected the text"},
      {"name", "7", "data.name: expected a text"},
      {"assets", R"({"goldNum":1})", "data.assets.diamondNum: missing"},
      {"assets", "[]", "data.assets: expected an object"},
      {"items", "{}", "data.items: expected a list"},
      {"items", R"([{"id":1,"icon":"a"},{"id":2}])", "data.items[1].icon: missing"},
      {"items", R"([{"id":1,"icon":"a"},"x"])", "data.items[1]: expected an object"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the good record, so just one member is wrong. For
    // "assets" the assignment adds the member, since the good record has none.
    nlohmann::json value = good;
    value[c.member] = nlohmann::json::parse(c.value);
    const std::string problems = pqtest::DataProblems(value, kRecord);
    // The problem is searched for rather than compared, because one bad value may give several
    // lines, as an assets object with only goldNum can.
    EXPECT_NE(problems.find(c.problem), std::string::npos) << c.member << " = " << c.value << " gave: " << problems;
  }
  nlohmann::json missing = good;
  missing.erase("flag");
  // Here the full result is compared: one line for each problem, ended by a line break.
  EXPECT_EQ(pqtest::DataProblems(missing, kRecord), "data.flag: missing\n");
  EXPECT_EQ(pqtest::DataProblems(nlohmann::json::array(), kRecord), "data: expected an object, got []\n");
}

}  // namespace
}  // namespace pq::protocol
