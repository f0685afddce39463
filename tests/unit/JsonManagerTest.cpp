/*
 * Checks the JSON layer in both directions: C++ values to compact text, and text back to
 * dictionaries, lists and typed objects. The two game structs plug in through free to_json and
 * from_json functions, which the library finds by argument type. Reading is layered: a reply
 * becomes a dictionary of members, and a member's text goes back into the parser for the next
 * level down. Key order is checked as written, because both the structs and OrderedDict must keep
 * it. Malformed text and wrong shapes must surface as JsonError.
 */
#include "framework/JsonManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/OrderedDict.h"

namespace game {

// The default name is "unnamed" rather than empty, so a test can tell a field that was never read
// from one read as "". The defaulted comparison checks all four fields.
struct PropItem {
  int32_t propId = 0;
  std::string name = "unnamed";
  int32_t num = 0;
  std::optional<std::string> icon;
  bool operator==(const PropItem&) const = default;
};

// The order of this list is the order in the output text, which the tests compare character by
// character. An empty icon is written as null, not left out.
inline void to_json(pq::Json& j, const PropItem& p) {
  j = {{"propId", p.propId}, {"name", p.name}, {"num", p.num}, {"icon", p.icon}};
}
// Fields that are absent or null leave p untouched, so p must already hold its defaults; a value
// of the wrong type throws.
inline void from_json(const pq::Json& j, PropItem& p) {
  pq::JsonManager::ReadField(j, "propId", p.propId);
  pq::JsonManager::ReadField(j, "name", p.name);
  pq::JsonManager::ReadField(j, "num", p.num);
  pq::JsonManager::ReadField(j, "icon", p.icon);
}

// Has to_json but no from_json, so it can be written but not read back.
struct ReqBuy {
  std::string userId;
  std::vector<PropItem> items;
  pq::OrderedDict<std::string, std::string> extra;
};

inline void to_json(pq::Json& j, const ReqBuy& r) {
  j = {{"userId", r.userId}, {"items", r.items}, {"extra", r.extra}};
}

}  // namespace game

namespace {

using game::PropItem;
using pq::JsonError;
using pq::JsonManager;
using pq::JsonValue;
using pq::OrderedDict;

TEST(JsonManagerTest, ObjToJsonWritesFieldsInOrderCompactly) {
  PropItem p{7, "Bomb \"big\"", 2, std::nullopt};
  EXPECT_EQ(JsonManager::ObjToJson(p), R"({"propId":7,"name":"Bomb \"big\"","num":2,"icon":null})");

  // "zone" stands before "app" so that sorted output would fail the comparison.
  game::ReqBuy req{"u1", {p, {8, "Hammer", 1, "hammer.png"}}, {{"zone", "cn"}, {"app", "pq"}}};
  EXPECT_EQ(JsonManager::ObjToJson(req),
            R"({"userId":"u1","items":[{"propId":7,"name":"Bomb \"big\"","num":2,"icon":null},)"
            R"({"propId":8,"name":"Hammer","num":1,"icon":"hammer.png"}],"extra":{"zone":"cn","app":"pq"}})");

  EXPECT_EQ(JsonManager::ObjToJson(std::vector<int32_t>{1, 2}), "[1,2]");
  // Bad UTF-8 from a player's input is replaced, not thrown.
  EXPECT_EQ(JsonManager::ObjToJson(std::string("a\xff")), "\"a\xEF\xBF\xBD\"");
}

TEST(JsonManagerTest, DicToJsonIsAFlatObject) {
  // The keys are deliberately out of alphabetical order. In the raw string expected below, \n is a
  // backslash and an n, so the newline must come out escaped.
  OrderedDict<std::string, std::string> d{{"zeta", "1"}, {"alpha", "简体"}, {"q", "say \"hi\"\n"}};
  EXPECT_EQ(JsonManager::DicToJson(d), R"({"zeta":"1","alpha":"简体","q":"say \"hi\"\n"})");
  // A std::map sorts its own keys, so "a" comes first although "b" was listed first.
  EXPECT_EQ(JsonManager::DicToJson(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}}), R"({"a":"1","b":"2"})");
  EXPECT_EQ(JsonManager::DicToJson(OrderedDict<std::string, std::string>{}), "{}");
}

// The way every server reply is read: the reply, then its "data" text parsed again.
TEST(JsonManagerTest, ReplyIsReadByParsingMemberTextAgain) {
  const std::string reply =
      R"({"code":1,"message":"成功","data":{"count":2,"props":[{"propId":1,"name":"Bomb","num":3},)"
      R"({"propId":2,"num":1,"icon":null,"extra":true}],"user":{"z":1,"a":[1,2]},"note":null}})";
  auto dic = JsonManager::JsonToDictionary(reply);
  EXPECT_EQ(dic.At("code").Get<int32_t>(), 1);
  EXPECT_EQ(dic.At("message").ToString(), "成功");  // a string's text is its characters

  // An object member's text is its JSON, which is what makes this second parse possible.
  auto data = JsonManager::JsonToDictionary(dic.At("data").ToString());
  std::vector<std::string> keys;
  for (auto& [k, v] : data) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"count", "props", "user", "note"}));  // document order
  EXPECT_EQ(data.At("count").ToString(), "2");
  EXPECT_EQ(data.At("user").ToString(), R"({"z":1,"a":[1,2]})");
  EXPECT_TRUE(data.At("note").IsNull());
  EXPECT_EQ(data.At("note").ToString(), "null");
  // At throws for a missing key, while Find reports it with a null pointer.
  EXPECT_THROW(data.At("missing"), std::out_of_range);
  EXPECT_EQ(data.Find("missing"), nullptr);

  // The second element has no name, a null icon and an unknown member "extra", which is ignored.
  auto props = JsonManager::JsonToList<PropItem>(data.At("props").ToString());
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0], (PropItem{1, "Bomb", 3, std::nullopt}));
  EXPECT_EQ(props[1], (PropItem{2, "unnamed", 1, std::nullopt}));  // absent and null keep defaults

  // JsonValue elements keep members that PropItem drops, so "extra" can still be reached.
  auto generic = JsonManager::JsonToList<JsonValue>(data.At("props").ToString());
  ASSERT_EQ(generic.size(), 2u);
  EXPECT_EQ(JsonManager::JsonToDictionary(generic[1].ToString()).At("extra").Get<bool>(), true);
}

TEST(JsonManagerTest, JsonToObjRoundTripsAndNullIsEmpty) {
  PropItem p{5, "Rocket", 9, "r.png"};
  EXPECT_EQ(JsonManager::JsonToObj<PropItem>(JsonManager::ObjToJson(p)), p);
  // The result is an optional: "null" gives an empty one, while "{}" gives an object with its
  // defaults.
  EXPECT_EQ(JsonManager::JsonToObj<PropItem>("null"), std::nullopt);
  EXPECT_EQ(JsonManager::JsonToObj<PropItem>("{}"), PropItem{});
  EXPECT_EQ(JsonManager::JsonToObj<std::vector<std::string>>(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
  auto dict = JsonManager::JsonToObj<OrderedDict<std::string, int32_t>>(R"({"y":2,"x":1})");
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->begin()->first, "y");
}

TEST(JsonManagerTest, BadTextOrShapeThrowsJsonError) {
  // Empty text counts as malformed, not as null, and so does a complete object followed by more
  // text.
  for (const char* bad : {"", "{", "{\"a\":}", "[1,2", "nul", "{'a':1}", "{\"a\":1} trailing"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(JsonManager::JsonToDictionary(bad), JsonError);
    EXPECT_THROW(JsonManager::JsonToList<int32_t>(bad), JsonError);
    EXPECT_THROW(JsonManager::JsonToObj<PropItem>(bad), JsonError);
  }
  // Well-formed, wrong shape.
  EXPECT_THROW(JsonManager::JsonToDictionary("[1]"), JsonError);
  // Unlike JsonToObj, a dictionary has no empty result for null, so it throws.
  EXPECT_THROW(JsonManager::JsonToDictionary("null"), JsonError);
  EXPECT_THROW(JsonManager::JsonToList<int32_t>(R"({"a":1})"), JsonError);
  // One bad element fails the whole list, even though the 1 before it is valid.
  EXPECT_THROW(JsonManager::JsonToList<int32_t>(R"([1,"two"])"), JsonError);
  EXPECT_THROW(JsonManager::JsonToObj<PropItem>(R"({"propId":"seven"})"), JsonError);
  EXPECT_THROW(JsonManager::JsonToObj<PropItem>("[]"), JsonError);
  // Parsing succeeds here; the throw comes from Get, which does not turn the string "1" into a
  // number.
  EXPECT_THROW(JsonManager::JsonToDictionary(R"({"code":"1"})").At("code").Get<int32_t>(), JsonError);
}

}  // namespace
