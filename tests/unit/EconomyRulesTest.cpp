// The rules file: the shipped file matches the defaults, missing members keep them, and every
// kind of broken file is refused with a message naming what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server/economy/Economy.h"
#include "server/economy/Rules.h"

namespace {

using pqserver::LoadRules;
using pqserver::ParseRules;
using pqserver::Rules;
using pqserver::RulesToJson;

// Exercises the two ways rules reach the server, parsed text and a file on disk, and the check
// that both depend on. A load yields either rules or an error text, so the accepting tests assert
// on the rules and print the error, while the refusing ones look for a fragment of it. Wheel()
// writes small rule texts in which only the item types and ids vary, so a case can break one wheel
// rule at a time.
TEST(EconomyRulesTest, ShippedFileHoldsTheDefaults) {
  const auto loaded = LoadRules(std::filesystem::path(PQ_ASSETS_DIR) / "server" / "rules.json");
  ASSERT_TRUE(loaded.rules) << loaded.error;
  // Both sides go through RulesToJson, so changing a default in code without changing rules.json,
  // or the reverse, fails here.
  EXPECT_EQ(RulesToJson(*loaded.rules), RulesToJson(Rules::Defaults()));
  EXPECT_EQ(pqserver::ValidateRules(Rules::Defaults()), "");
}

TEST(EconomyRulesTest, MissingMembersKeepTheirDefaults) {
  const auto loaded = ParseRules(R"({"wheel": {"dailyLimit": 3}, "lives": {"max": 40}})");
  ASSERT_TRUE(loaded.rules) << loaded.error;
  const Rules defaults = Rules::Defaults();
  EXPECT_EQ(loaded.rules->wheel.dailyLimit, 3);
  // Naming one member of a group must not empty the rest of it: the text sets only dailyLimit, yet
  // the item list stays whole.
  EXPECT_EQ(loaded.rules->wheel.items.size(), defaults.wheel.items.size());
  EXPECT_EQ(loaded.rules->lives.max, 40);
  EXPECT_EQ(loaded.rules->lives.recoverySeconds, defaults.lives.recoverySeconds);
  EXPECT_EQ(loaded.rules->messages.suspended, defaults.messages.suspended);
}

// A wheel list of `n` items of the given types; ids from 0 unless `ids` overrides them.
std::string Wheel(const std::vector<int>& types, std::vector<int> ids = {}) {
  std::string out = R"({"wheel": {"items": [)";
  for (std::size_t i = 0; i < types.size(); ++i) {
    // A given id list is indexed in step with the types, so it needs at least as many entries as
    // they have.
    const int id = ids.empty() ? static_cast<int>(i) : ids[i];
    if (i) out += ",";
    out += R"({"itemId": )" + std::to_string(id) + R"(, "type": )" + std::to_string(types[i]) +
           R"(, "number": 5, "weight": 1})";
  }
  return out + "]}}";
}

TEST(EconomyRulesTest, EightWheelItemsWithTheLivesPrizeLastLoad) {
  const auto loaded = ParseRules(Wheel({1, 1, 2, 2, 1, 1, 2, 4}));
  ASSERT_TRUE(loaded.rules) << loaded.error;
  EXPECT_EQ(loaded.rules->wheel.items.size(), 8u);
}

TEST(EconomyRulesTest, BrokenRulesAreRefusedWithAClearMessage) {
  struct Case {
    const char* name;
    std::string text;
    const char* expect;  // part of the error
  };
  // The short wheel still ends in type 4 and the duplicate-id wheel still has eight items, so the
  // count or the id is the only thing wrong. In the "last item is not lives" case the 4 sits at
  // index 6, one place early.
  const Case cases[] = {
      {"bad JSON", R"({"lives": {"max": 30,}})", "not valid JSON"},
      {"not an object", "[1, 2]", "must be a JSON object"},
      {"fewer than eight", Wheel({1, 1, 2, 2, 1, 2, 4}), "at least 8 items, it has 7"},
      {"duplicate wheel id", Wheel({1, 1, 2, 2, 1, 1, 2, 4}, {0, 1, 2, 3, 3, 5, 6, 7}), "item id 3 more than once"},
      {"unknown item type", Wheel({1, 3, 2, 2, 1, 1, 2, 4}), "wheel.items[1].type"},
      {"last item is not lives", Wheel({1, 1, 2, 2, 1, 1, 4, 2}), "only the last item"},
      {"lives prize missing", Wheel({1, 1, 2, 2, 1, 1, 2, 1}), "last wheel item must be the lives"},
      {"text for a number", R"({"lives": {"max": "30"}})", "lives.max must be a whole number"},
      {"fraction for a number", R"({"chest": {"coolingSeconds": 1.5}})", "chest.coolingSeconds"},
      {"unknown member", R"({"wheel": {"dailyLimt": 3}})", "unknown member wheel.dailyLimt"},
      {"duplicate task id", R"({"tasks": [{"taskId": 1, "condition": 1}, {"taskId": 1, "condition": 2}]})",
       "task id 1 more than once"},
      {"duplicate goods id", R"({"goods": [{"goodsId": "a", "dailyLimit": 1}, {"goodsId": "a", "dailyLimit": 1}]})",
       "goods id a more than once"},
      {"three star rewards", R"({"levels": {"goldByStars": [1, 2, 3]}})", "4 entries"},
      {"reset hour", R"({"dailyResetHourUtc": 24})", "dailyResetHourUtc"},
  };
  for (const auto& c : cases) {
    const auto loaded = ParseRules(c.text);
    EXPECT_FALSE(loaded.rules) << c.name;
    EXPECT_NE(loaded.error.find(c.expect), std::string::npos) << c.name << ": " << loaded.error;
  }
}

TEST(EconomyRulesTest, MissingFileNamesThePath) {
  const auto loaded = LoadRules("/nonexistent/pq-rules.json");
  EXPECT_FALSE(loaded.rules);
  EXPECT_NE(loaded.error.find("/nonexistent/pq-rules.json"), std::string::npos);
}

TEST(EconomyRulesTest, EconomyRefusesRulesBuiltWrongInCode) {
  Rules rules = Rules::Defaults();
  // Dropping the last item removes the lives prize. Rules changed in code never pass through
  // ParseRules, so the constructor has to check them itself.
  rules.wheel.items.pop_back();
  EXPECT_THROW(pqserver::Economy{rules}, std::invalid_argument);
}

}  // namespace
