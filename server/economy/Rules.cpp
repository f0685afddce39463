/*
 * Builds the economy rules from built-in defaults overlaid with a JSON document, and writes rules
 * back as JSON. LoadRules reads a file and hands its text to ParseRules, which parses it and hands
 * the document to RulesFromJson; that one merges it over the defaults and then checks the merged
 * values with ValidateRules. Faults of structure travel as exceptions inside this chain and faults
 * of value as texts, but callers of the chain get both as an error text in RulesLoad. A rule
 * member has to be named alike where it is accepted, read and written, or documents stop surviving
 * the round trip.
 */
#include "server/economy/Rules.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace pqserver {

namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// {base} stays in the rules as literal text: neither reading nor writing replaces it.
const char* kIconGold = "{base}/icons/gold.png";
const char* kIconDiamond = "{base}/icons/diamond.png";
const char* kIconLives = "{base}/icons/lives.png";

// A fault in the rules document, with the member's path in the message.
struct RulesError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Join("wheel", "dailyLimit") gives "wheel.dailyLimit"; an empty path, used for top-level members,
// gives the bare key without a leading dot.
std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

// Counts from 0, so the third task is reported as "tasks[2]". Combined with Join this yields paths
// such as "tasks[2].title".
std::string Index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Members whose names start with "_" are comments; any other unknown member is a mistake.
void CheckMembers(const Json& obj, const std::string& path, std::initializer_list<const char*> known) {
  // Must run before the Read calls on the same value: a lookup in something that is not an object
  // finds nothing, so a list entry such as 5 would pass as a record with all members omitted.
  if (!obj.is_object()) throw RulesError(path + " must be a JSON object");
  for (const auto& item : obj.items()) {
    const std::string& key = item.key();
    // Skipped whatever its value is, so a note may be a text, a list or a whole disabled section.
    if (!key.empty() && key[0] == '_') continue;
    bool found = false;
    for (const char* k : known) found = found || key == k;
    // Refusing unknown names catches misspellings: "dailyLimits" in the wheel section stops the
    // load with "unknown member wheel.dailyLimits" instead of silently leaving the default limit
    // in force.
    if (!found) throw RulesError("unknown member " + Join(path, key));
  }
}

// Returns a pointer into obj, valid only while the document lives unchanged. An explicit null
// counts as found, so it fails the type checks of the callers below; to keep a default, a member
// must be left out.
const Json* Find(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// The Read overloads share one contract: an absent member leaves out untouched, so the default
// survives, and a wrong type throws with the full path. The type of the target field picks the
// overload, so changing a field's type also changes what the document may hold. Here 5 is
// accepted, while 5.0 and "5" are refused.
void Read(const Json& obj, const std::string& path, const char* key, int& out) {
  const Json* v = Find(obj, key);
  if (!v) return;
  if (!v->is_number_integer()) throw RulesError(Join(path, key) + " must be a whole number");
  // Fetched at 64 bits first so the range can be tested before narrowing: 3000000000 is refused
  // with a message instead of turning into another number in the cast.
  const auto n = v->get<std::int64_t>();
  if (n < INT32_MIN || n > INT32_MAX) throw RulesError(Join(path, key) + " is out of range");
  out = static_cast<int>(n);
}

// The wide form has no 32-bit limit, so 3000000000 is accepted here.
void Read(const Json& obj, const std::string& path, const char* key, std::int64_t& out) {
  const Json* v = Find(obj, key);
  if (!v) return;
  if (!v->is_number_integer()) throw RulesError(Join(path, key) + " must be a whole number");
  out = v->get<std::int64_t>();
}

// Only true and false pass; 0, 1 and "true" are refused rather than converted.
void Read(const Json& obj, const std::string& path, const char* key, bool& out) {
  const Json* v = Find(obj, key);
  if (!v) return;
  if (!v->is_boolean()) throw RulesError(Join(path, key) + " must be true or false");
  out = v->get<bool>();
}

void Read(const Json& obj, const std::string& path, const char* key, std::string& out) {
  const Json* v = Find(obj, key);
  if (!v) return;
  if (!v->is_string()) throw RulesError(Join(path, key) + " must be a text");
  out = v->get<std::string>();
}

void Read(const Json& obj, const std::string& path, const char* key, std::vector<int>& out) {
  const Json* v = Find(obj, key);
  if (!v) return;
  const std::string here = Join(path, key);
  if (!v->is_array()) throw RulesError(here + " must be a list of whole numbers");
  // The document's list replaces the default one and is not merged with it. Giving goldByStars as
  // [5] leaves a single entry, which ValidateRules then refuses because it wants four; an empty
  // list empties the field.
  out.clear();
  for (std::size_t i = 0; i < v->size(); ++i) {
    const Json& e = (*v)[i];
    if (!e.is_number_integer()) throw RulesError(Index(here, i) + " must be a whole number");
    out.push_back(e.get<int>());
  }
}

// Reads a list of records: each element goes through `one` with its own path.
template <typename T, typename F>
void ReadList(const Json& obj, const std::string& path, const char* key, std::vector<T>& out, F one) {
  const Json* v = Find(obj, key);
  if (!v) return;
  const std::string here = Join(path, key);
  if (!v->is_array()) throw RulesError(here + " must be a list");
  // Naming a list in the document drops all its built-in entries, so changing one task means
  // writing out every task that should remain. Cleared only after the type check, and left alone
  // when the list is absent.
  out.clear();
  for (std::size_t i = 0; i < v->size(); ++i) {
    // Each record starts as a fresh T, so a member it omits does not take the value of the
    // built-in entry at the same position.
    T item;
    one((*v)[i], Index(here, i), item);
    out.push_back(std::move(item));
  }
}

// A missing section gives null and the caller skips it, which keeps all its defaults. A section
// that is present but not an object, null included, throws. The result points into doc.
const Json* Section(const Json& doc, const char* key) {
  const Json* v = Find(doc, key);
  if (v && !v->is_object()) throw RulesError(std::string(key) + " must be a JSON object");
  return v;
}

// Overlays the document on the defaults: {"lives": {"max": 50}} changes only that number and
// leaves levelCost at 5. Checks names and types but not whether the values make sense, which
// ValidateRules does afterwards. Throws RulesError on the first fault. A new rule member needs its
// name in the CheckMembers list, a Read call here and a line in RulesToJson.
Rules FromJson(const Json& doc) {
  Rules r = Rules::Defaults();
  // Comes first because the lookups below rely on doc being an object. The path "rules" appears
  // only in this check, so an unknown top-level member is reported as "rules.name", while a wrong
  // type there is reported by the bare name.
  CheckMembers(doc, "rules",
               {"publicBaseUrl", "dailyResetHourUtc", "newPlayer", "lives", "levels", "extraSteps", "wheel", "chest",
                "tasks", "goods", "props", "gift", "messages"});
  Read(doc, "", "publicBaseUrl", r.publicBaseUrl);
  Read(doc, "", "dailyResetHourUtc", r.dailyResetHourUtc);

  if (const Json* s = Section(doc, "newPlayer")) {
    CheckMembers(*s, "newPlayer", {"passLevel", "gold", "diamonds", "namePrefix", "avatar"});
    Read(*s, "newPlayer", "passLevel", r.newPlayer.passLevel);
    Read(*s, "newPlayer", "gold", r.newPlayer.gold);
    Read(*s, "newPlayer", "diamonds", r.newPlayer.diamonds);
    Read(*s, "newPlayer", "namePrefix", r.newPlayer.namePrefix);
    Read(*s, "newPlayer", "avatar", r.newPlayer.avatar);
  }
  if (const Json* s = Section(doc, "lives")) {
    CheckMembers(*s, "lives", {"max", "initial", "recoverySeconds", "levelCost"});
    Read(*s, "lives", "max", r.lives.max);
    Read(*s, "lives", "initial", r.lives.initial);
    Read(*s, "lives", "recoverySeconds", r.lives.recoverySeconds);
    Read(*s, "lives", "levelCost", r.lives.levelCost);
  }
  if (const Json* s = Section(doc, "levels")) {
    CheckMembers(*s, "levels", {"goldByStars", "diamondsByStars", "doubleMultiplier", "maxOpenPlays"});
    Read(*s, "levels", "goldByStars", r.levels.goldByStars);
    Read(*s, "levels", "diamondsByStars", r.levels.diamondsByStars);
    Read(*s, "levels", "doubleMultiplier", r.levels.doubleMultiplier);
    Read(*s, "levels", "maxOpenPlays", r.levels.maxOpenPlays);
  }
  if (const Json* s = Section(doc, "extraSteps")) {
    CheckMembers(*s, "extraSteps", {"maxAdvertsPerLevel", "diamondPrice"});
    Read(*s, "extraSteps", "maxAdvertsPerLevel", r.extraSteps.maxAdvertsPerLevel);
    Read(*s, "extraSteps", "diamondPrice", r.extraSteps.diamondPrice);
  }
  if (const Json* s = Section(doc, "wheel")) {
    CheckMembers(*s, "wheel", {"dailyLimit", "items"});
    Read(*s, "wheel", "dailyLimit", r.wheel.dailyLimit);
    // The lambda handles one record; p already holds its position, for example "wheel.items[3]",
    // so a bad weight is reported as "wheel.items[3].weight".
    ReadList(*s, "wheel", "items", r.wheel.items, [](const Json& e, const std::string& p, WheelItem& it) {
      CheckMembers(e, p, {"itemId", "type", "number", "weight", "icon"});
      Read(e, p, "itemId", it.itemId);
      Read(e, p, "type", it.type);
      Read(e, p, "number", it.number);
      Read(e, p, "weight", it.weight);
      Read(e, p, "icon", it.icon);
    });
  }
  if (const Json* s = Section(doc, "chest")) {
    CheckMembers(*s, "chest", {"coolingSeconds", "rewards"});
    Read(*s, "chest", "coolingSeconds", r.chest.coolingSeconds);
    ReadList(*s, "chest", "rewards", r.chest.rewards, [](const Json& e, const std::string& p, ChestReward& it) {
      CheckMembers(e, p, {"gold", "weight"});
      Read(e, p, "gold", it.gold);
      Read(e, p, "weight", it.weight);
    });
  }
  // Tasks, like goods below, are a list directly at the top level, so there is no Section call and
  // the path starts empty.
  ReadList(doc, "", "tasks", r.tasks, [](const Json& e, const std::string& p, TaskRule& it) {
    CheckMembers(e, p, {"taskId", "scope", "type", "title", "condition", "rewardGold"});
    Read(e, p, "taskId", it.taskId);
    Read(e, p, "scope", it.scope);
    Read(e, p, "type", it.type);
    Read(e, p, "title", it.title);
    Read(e, p, "condition", it.condition);
    Read(e, p, "rewardGold", it.rewardGold);
  });
  ReadList(doc, "", "goods", r.goods, [](const Json& e, const std::string& p, GoodsRule& it) {
    CheckMembers(
        e, p,
        {"goodsId", "list", "goodsType", "goodsNum", "payment", "dailyLimit", "diamondPrice", "icon", "isUnlock"});
    Read(e, p, "goodsId", it.goodsId);
    Read(e, p, "list", it.list);
    Read(e, p, "goodsType", it.goodsType);
    Read(e, p, "goodsNum", it.goodsNum);
    Read(e, p, "payment", it.payment);
    Read(e, p, "dailyLimit", it.dailyLimit);
    Read(e, p, "diamondPrice", it.diamondPrice);
    Read(e, p, "icon", it.icon);
    Read(e, p, "isUnlock", it.isUnlock);
  });
  if (const Json* s = Section(doc, "props")) {
    CheckMembers(*s, "props", {"diamondPrice", "buyAmount", "advertDailyLimit", "items"});
    Read(*s, "props", "diamondPrice", r.props.diamondPrice);
    Read(*s, "props", "buyAmount", r.props.buyAmount);
    Read(*s, "props", "advertDailyLimit", r.props.advertDailyLimit);
    // Only the item list is replaced as a whole; the prices and limits beside it are still
    // overlaid one by one.
    ReadList(*s, "props", "items", r.props.items, [](const Json& e, const std::string& p, PropRule& it) {
      CheckMembers(e, p, {"propId", "initial"});
      Read(e, p, "propId", it.propId);
      Read(e, p, "initial", it.initial);
    });
  }
  if (const Json* s = Section(doc, "gift")) {
    CheckMembers(*s, "gift", {"enabled", "requiredSpins", "loginRequired", "pageUrl", "imageUrl", "webViewType"});
    Read(*s, "gift", "enabled", r.gift.enabled);
    Read(*s, "gift", "requiredSpins", r.gift.requiredSpins);
    Read(*s, "gift", "loginRequired", r.gift.loginRequired);
    Read(*s, "gift", "pageUrl", r.gift.pageUrl);
    Read(*s, "gift", "imageUrl", r.gift.imageUrl);
    Read(*s, "gift", "webViewType", r.gift.webViewType);
  }
  if (const Json* s = Section(doc, "messages")) {
    RefusalMessages& m = r.messages;
    // Keep this list in step with the reads below. A name only listed here would be accepted and
    // then ignored; a name only read below would be refused as unknown as soon as a document used
    // it.
    CheckMembers(*s, "messages", {"suspended",        "notEnoughLives",  "notEnoughDiamonds",
                                  "unknownPlay",      "noDoubleReward",  "noLevelInProgress",
                                  "stepsAdvertLimit", "wheelLimit",      "chestCooling",
                                  "chestStale",       "unknownTask",     "taskNotDone",
                                  "taskClaimed",      "unknownGoods",    "goodsLimit",
                                  "livesFull",        "unknownProp",     "noProp",
                                  "propAdvertLimit",  "unknownPayment",  "giftDisabled",
                                  "giftNotMet",       "unknownOperation"});
    const std::string p = "messages";
    Read(*s, p, "suspended", m.suspended);
    Read(*s, p, "notEnoughLives", m.notEnoughLives);
    Read(*s, p, "notEnoughDiamonds", m.notEnoughDiamonds);
    Read(*s, p, "unknownPlay", m.unknownPlay);
    Read(*s, p, "noDoubleReward", m.noDoubleReward);
    Read(*s, p, "noLevelInProgress", m.noLevelInProgress);
    Read(*s, p, "stepsAdvertLimit", m.stepsAdvertLimit);
    Read(*s, p, "wheelLimit", m.wheelLimit);
    Read(*s, p, "chestCooling", m.chestCooling);
    Read(*s, p, "chestStale", m.chestStale);
    Read(*s, p, "unknownTask", m.unknownTask);
    Read(*s, p, "taskNotDone", m.taskNotDone);
    Read(*s, p, "taskClaimed", m.taskClaimed);
    Read(*s, p, "unknownGoods", m.unknownGoods);
    Read(*s, p, "goodsLimit", m.goodsLimit);
    Read(*s, p, "livesFull", m.livesFull);
    Read(*s, p, "unknownProp", m.unknownProp);
    Read(*s, p, "noProp", m.noProp);
    Read(*s, p, "propAdvertLimit", m.propAdvertLimit);
    Read(*s, p, "unknownPayment", m.unknownPayment);
    Read(*s, p, "giftDisabled", m.giftDisabled);
    Read(*s, p, "giftNotMet", m.giftNotMet);
    Read(*s, p, "unknownOperation", m.unknownOperation);
  }
  // Still unchecked at this point: a negative balance or a duplicate id gets this far.
  return r;
}

// Codes are plain integers read from the document, so a type such as 3 for a wheel item can arrive
// although no allowed constant has that value; this is the test that stops it.
bool IsOneOf(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (v == s) return true;
  return false;
}

}  // namespace

// The base that FromJson overlays, so these values apply wherever a document is silent. Members
// not assigned here keep what a default-constructed Rules gives them. The defaults go through
// ValidateRules together with the document, so a change here that breaks a check makes even an
// empty document {} fail.
Rules Rules::Defaults() {
  Rules r;
  r.newPlayer.gold = 200;
  r.newPlayer.diamonds = 30;
  r.lives.max = 30;
  // A full 30 lives cover 30 / 5 = 6 level costs.
  r.lives.initial = 30;
  r.lives.recoverySeconds = 360;
  r.lives.levelCost = 5;
  // The index is the number of stars, 0 to 3: a finish with 2 stars stands for 35 coins here and 1
  // diamond in the list below. Both lists need exactly four entries.
  r.levels.goldByStars = {10, 20, 35, 50};
  r.levels.diamondsByStars = {0, 0, 1, 2};
  r.levels.doubleMultiplier = 2;
  r.levels.maxOpenPlays = 5;
  r.extraSteps.maxAdvertsPerLevel = 3;
  r.extraSteps.diamondPrice = 10;
  r.wheel.dailyLimit = 10;
  // The fourth number is the weight. The weights add up to 25 + 15 + 15 + 8 + 7 + 3 + 2 + 25 =
  // 100, so each reads as a percentage share: 500 coins has 2 of 100. The lives prize stands last
  // because ValidateRules demands it there, so new prizes go before it.
  r.wheel.items = {
      {0, kWheelGold, 50, 25, kIconGold},  {1, kWheelDiamond, 2, 15, kIconDiamond},
      {2, kWheelGold, 100, 15, kIconGold}, {3, kWheelDiamond, 5, 8, kIconDiamond},
      {4, kWheelGold, 200, 7, kIconGold},  {5, kWheelDiamond, 10, 3, kIconDiamond},
      {6, kWheelGold, 500, 2, kIconGold},  {7, kWheelLives, 5, 25, kIconLives},
  };
  // 1800 seconds are 30 minutes.
  r.chest.coolingSeconds = 1800;
  // Pairs of coins and weight. The weights total 100, so a draw in proportion to them averages 50
  // * 0.50 + 100 * 0.35 + 200 * 0.15 = 90 coins.
  r.chest.rewards = {{50, 50}, {100, 35}, {200, 15}};
  // Each title repeats the number in its condition, and nothing compares the two, so change them
  // together. Ids must differ across both scopes; players' claimed tasks are stored by id, so
  // giving an old id to a new task would make it look claimed to players who had claimed the old
  // one.
  r.tasks = {
      {1, kTaskDaily, kTaskLevelsPassed, "Pass 3 levels today", 3, 50},
      {2, kTaskDaily, kTaskSpins, "Spin the lucky wheel 3 times today", 3, 50},
      {3, kTaskDaily, kTaskLevelsPassed, "Pass 8 levels today", 8, 150},
      {101, kTaskAchievement, kTaskLevelReached, "Pass level 10", 10, 200},
      {102, kTaskAchievement, kTaskLevelReached, "Pass level 30", 30, 500},
      {103, kTaskAchievement, kTaskLevelReached, "Pass level 100", 100, 1500},
      {104, kTaskAchievement, kTaskSpins, "Spin the lucky wheel 20 times", 20, 300},
      {105, kTaskAchievement, kTaskSpins, "Spin the lucky wheel 100 times", 100, 1000},
  };
  // After payment come dailyLimit and diamondPrice. The advert offers set a limit and leave the
  // price at 0; the diamond offer lives_buy_30 does the reverse, with limit 0 and price 30. The
  // values are positional, so a member inserted in the middle of GoodsRule would shift them.
  r.goods = {
      {"gold_ad_100", "gold", kGoodsGold, 100, kPayByAdvert, 5, 0, kIconGold, true},
      {"gold_ad_300", "gold", kGoodsGold, 300, kPayByAdvert, 2, 0, kIconGold, true},
      {"diamond_ad_5", "diamond", kGoodsDiamond, 5, kPayByAdvert, 3, 0, kIconDiamond, true},
      {"lives_ad_5", "physical", kGoodsLives, 5, kPayByAdvert, 3, 0, kIconLives, true},
      {"lives_buy_30", "physical", kGoodsLives, 30, kPayByDiamonds, 0, 30, kIconLives, true},
  };
  r.props.diamondPrice = 15;
  r.props.buyAmount = 1;
  r.props.advertDailyLimit = 0;
  r.props.items = {{10001, 1}, {10002, 1}, {10003, 1}, {10004, 1}};
  r.gift.enabled = true;
  r.gift.requiredSpins = 10;
  r.gift.loginRequired = true;
  // {uid} is, like {base}, a placeholder kept as plain text in the rules.
  r.gift.pageUrl = "{base}/gift/index.html?uid={uid}";
  r.gift.imageUrl = "{base}/gift/gift.gif";
  r.gift.webViewType = 2;
  return r;
}

// Returns the first fault found as a text, or an empty text when the rules pass, so a document
// with several faults shows them one load at a time. Works on the finished Rules and not on JSON,
// so rules assembled in code can be checked too. Changes nothing.
std::string ValidateRules(const Rules& r) {
  if (r.dailyResetHourUtc < 0 || r.dailyResetHourUtc > 23) return "dailyResetHourUtc must be an hour from 0 to 23";
  if (r.newPlayer.passLevel < 0) return "newPlayer.passLevel must not be negative";
  if (r.newPlayer.gold < 0 || r.newPlayer.diamonds < 0) return "newPlayer balances must not be negative";
  if (r.lives.max < 1) return "lives.max must be at least 1";
  if (r.lives.initial < 0) return "lives.initial must not be negative";
  if (r.lives.recoverySeconds < 1) return "lives.recoverySeconds must be at least 1";
  if (r.lives.levelCost < 0) return "lives.levelCost must not be negative";
  // Has to stand before the loop, which reads entries 0 to 3 of both lists without checking their
  // length again.
  if (r.levels.goldByStars.size() != 4 || r.levels.diamondsByStars.size() != 4)
    return "levels.goldByStars and levels.diamondsByStars must have 4 entries (0 to 3 stars)";
  for (int i = 0; i < 4; ++i) {
    if (r.levels.goldByStars[i] < 0 || r.levels.diamondsByStars[i] < 0) return "level rewards must not be negative";
  }
  // A multiplier of 1 is allowed and means no increase; 0 would turn the doubled reward into
  // nothing.
  if (r.levels.doubleMultiplier < 1) return "levels.doubleMultiplier must be at least 1";
  if (r.levels.maxOpenPlays < 1) return "levels.maxOpenPlays must be at least 1";
  if (r.extraSteps.maxAdvertsPerLevel < 0 || r.extraSteps.diamondPrice < 0)
    return "extraSteps values must not be negative";

  if (r.wheel.dailyLimit < 0) return "wheel.dailyLimit must not be negative";
  if (r.wheel.items.size() < 8)
    return "wheel.items must have at least 8 items, it has " + std::to_string(r.wheel.items.size());
  // insert() reports false in second when the id is already there, which finds duplicates in the
  // same pass. Ids need not be consecutive or in order.
  std::set<int> wheelIds;
  // Summed at 64 bits: two weights of 2000000000 make 4000000000, which no longer fits a 32-bit
  // integer.
  std::int64_t wheelWeight = 0;
  for (std::size_t i = 0; i < r.wheel.items.size(); ++i) {
    const WheelItem& it = r.wheel.items[i];
    const std::string p = Index("wheel.items", i);
    if (!IsOneOf(it.type, {kWheelGold, kWheelDiamond, kWheelLives}))
      return p + ".type must be 1 (coins), 2 (diamonds) or 4 (lives)";
    if (!wheelIds.insert(it.itemId).second)
      return "wheel.items has the item id " + std::to_string(it.itemId) + " more than once";
    if (it.weight < 0) return p + ".weight must not be negative";
    if (it.number < 0) return p + ".number must not be negative";
    // With eight items only i = 7 is the last. The two tests below together allow exactly one
    // lives prize, and only at the end: the first refuses any other type there, the second refuses
    // lives anywhere earlier.
    const bool last = i + 1 == r.wheel.items.size();
    if (last && it.type != kWheelLives) return "the last wheel item must be the lives prize (type 4)";
    if (!last && it.type == kWheelLives) return p + " has type 4, which only the last item may have";
    wheelWeight += it.weight;
  }
  // Single weights may be 0, but not all of them, since a draw by weight needs a positive total.
  // Negative weights were refused in the loop, so none can cancel out another here.
  if (wheelWeight <= 0) return "wheel.items weights must add up to more than 0";

  if (r.chest.coolingSeconds < 0) return "chest.coolingSeconds must not be negative";
  if (r.chest.rewards.empty()) return "chest.rewards must have at least one reward";
  // Same rule as for the wheel: zero weights are fine one by one, but the total must be positive.
  // Two rewards with the same coins are allowed, as they have no id to clash.
  std::int64_t chestWeight = 0;
  for (const ChestReward& c : r.chest.rewards) {
    if (c.gold < 0 || c.weight < 0) return "chest.rewards values must not be negative";
    chestWeight += c.weight;
  }
  if (chestWeight <= 0) return "chest.rewards weights must add up to more than 0";

  // One set for daily tasks and achievements together, so an id may not be used once in each
  // scope.
  std::set<int> taskIds;
  for (std::size_t i = 0; i < r.tasks.size(); ++i) {
    const TaskRule& t = r.tasks[i];
    const std::string p = Index("tasks", i);
    if (!taskIds.insert(t.taskId).second)
      return "tasks has the task id " + std::to_string(t.taskId) + " more than once";
    if (!IsOneOf(t.scope, {kTaskDaily, kTaskAchievement})) return p + ".scope must be 1 (daily) or 2 (achievement)";
    if (!IsOneOf(t.type, {kTaskLevelsPassed, kTaskLevelReached, kTaskSpins, kTaskAdverts}))
      return p + ".type must be 1, 2, 3 or 4";
    // A target of 0 would ask for no progress at all.
    if (t.condition < 1) return p + ".condition must be at least 1";
    if (t.rewardGold < 0) return p + ".rewardGold must not be negative";
  }

  std::set<std::string> goodsIds;
  for (std::size_t i = 0; i < r.goods.size(); ++i) {
    const GoodsRule& g = r.goods[i];
    const std::string p = Index("goods", i);
    // Also catches a record that left out goodsId and so still has an empty text. Checked before
    // uniqueness, so that two such records are reported as empty and not as duplicates.
    if (g.goodsId.empty()) return p + ".goodsId must not be empty";
    if (!goodsIds.insert(g.goodsId).second) return "goods has the goods id " + g.goodsId + " more than once";
    if (g.list != "gold" && g.list != "physical" && g.list != "diamond" && g.list != "ad")
      return p + ".list must be gold, physical, diamond or ad";
    if (!IsOneOf(g.goodsType, {kGoodsGold, kGoodsDiamond, kGoodsLives}))
      return p + ".goodsType must be 1 (coins), 5 (diamonds) or 6 (lives)";
    if (!IsOneOf(g.payment, {kPayByAdvert, kPayByDiamonds})) return p + ".payment must be 1 (advert) or 2 (diamonds)";
    if (g.goodsNum < 0) return p + ".goodsNum must not be negative";
    // The limit matters only for goods paid by adverts, so the default lives_buy_30 passes with 0.
    // In the same way the price below is checked only for goods paid by diamonds, where 0 is
    // accepted as a price.
    if (g.payment == kPayByAdvert && g.dailyLimit < 1)
      return p + ".dailyLimit must be at least 1 for a good paid by adverts";
    if (g.payment == kPayByDiamonds && g.diamondPrice < 0) return p + ".diamondPrice must not be negative";
    // The shop shows every coin good as an advert offer.
    if (g.list == "gold" && g.payment != kPayByAdvert)
      return p + " is in the gold list, whose goods must be paid by adverts";
  }

  if (r.props.diamondPrice < 0) return "props.diamondPrice must not be negative";
  if (r.props.buyAmount < 1) return "props.buyAmount must be at least 1";
  if (r.props.advertDailyLimit < 0) return "props.advertDailyLimit must not be negative";
  // Unique ids matter because a player's props are kept in a map by propId, which has room for one
  // count per id.
  std::set<int> propIds;
  for (const PropRule& p : r.props.items) {
    if (!propIds.insert(p.propId).second)
      return "props.items has the prop id " + std::to_string(p.propId) + " more than once";
    if (p.initial < 0) return "props.items initial counts must not be negative";
  }
  if (r.gift.requiredSpins < 0) return "gift.requiredSpins must not be negative";
  return "";
}

// Turns both kinds of failure, the exceptions of FromJson and the text of ValidateRules, into one
// error text starting with "rules: ". Rules are handed over only when error stays empty, so
// callers can test either member.
RulesLoad RulesFromJson(const Json& doc) {
  RulesLoad out;
  try {
    Rules rules = FromJson(doc);
    // Runs on the merged result, so values from the document are checked together with the
    // defaults left around them.
    std::string fault = ValidateRules(rules);
    if (!fault.empty()) {
      out.error = "rules: " + fault;
      return out;
    }
    // Set only after the check has passed; a refused document never leaves half-applied rules in
    // the result.
    out.rules = std::move(rules);
  } catch (const RulesError& e) {
    out.error = std::string("rules: ") + e.what();
  } catch (const nlohmann::json::exception& e) {
    // Covers errors raised by the JSON library itself while values are read, which are not
    // RulesError and would otherwise escape to the caller.
    out.error = std::string("rules: ") + e.what();
  }
  return out;
}

// The parser accepts strict JSON only, so // comments fail here; notes belong in members starting
// with "_". An empty text is a parse error too, whereas {} is valid and yields the defaults.
RulesLoad ParseRules(std::string_view text) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    return RulesLoad{std::nullopt, std::string("rules: not valid JSON: ") + e.what()};
  }
  return RulesFromJson(doc);
}

// A file that cannot be opened is an error, not a reason to fall back to the defaults. Binary mode
// keeps the bytes as they are, so positions in parse errors match the file.
RulesLoad LoadRules(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return RulesLoad{std::nullopt, "rules: cannot read " + path.string()};
  std::ostringstream text;
  // Copies the whole file in one go. An empty file leaves the text empty, which ParseRules then
  // reports as invalid JSON.
  text << in.rdbuf();
  RulesLoad out = ParseRules(text.str());
  // Puts the file in front, giving "<path>: rules: <fault>". The open failure above returns
  // earlier because its message already names the path.
  if (!out.error.empty()) out.error = path.string() + ": " + out.error;
  return out;
}

// The counterpart of FromJson: writes the members it reads, defaults included, so the output of
// valid rules can be loaded again. The ordered JSON type keeps members in the order assigned here,
// while the plain type would sort them by name. Does not validate.
OJson RulesToJson(const Rules& r) {
  OJson doc;
  doc["publicBaseUrl"] = r.publicBaseUrl;
  doc["dailyResetHourUtc"] = r.dailyResetHourUtc;
  doc["newPlayer"] = {{"passLevel", r.newPlayer.passLevel},
                      {"gold", r.newPlayer.gold},
                      {"diamonds", r.newPlayer.diamonds},
                      {"namePrefix", r.newPlayer.namePrefix},
                      {"avatar", r.newPlayer.avatar}};
  doc["lives"] = {{"max", r.lives.max},
                  {"initial", r.lives.initial},
                  {"recoverySeconds", r.lives.recoverySeconds},
                  {"levelCost", r.lives.levelCost}};
  doc["levels"] = {{"goldByStars", r.levels.goldByStars},
                   {"diamondsByStars", r.levels.diamondsByStars},
                   {"doubleMultiplier", r.levels.doubleMultiplier},
                   {"maxOpenPlays", r.levels.maxOpenPlays}};
  doc["extraSteps"] = {{"maxAdvertsPerLevel", r.extraSteps.maxAdvertsPerLevel},
                       {"diamondPrice", r.extraSteps.diamondPrice}};
  // Starts as an explicit array, here and for the lists below. A plain empty value would be
  // written as null when there are no entries, and ReadList refuses null.
  OJson items = OJson::array();
  for (const WheelItem& it : r.wheel.items) {
    items.push_back(
        {{"itemId", it.itemId}, {"type", it.type}, {"number", it.number}, {"weight", it.weight}, {"icon", it.icon}});
  }
  doc["wheel"] = {{"dailyLimit", r.wheel.dailyLimit}, {"items", items}};
  OJson rewards = OJson::array();
  for (const ChestReward& c : r.chest.rewards) rewards.push_back({{"gold", c.gold}, {"weight", c.weight}});
  doc["chest"] = {{"coolingSeconds", r.chest.coolingSeconds}, {"rewards", rewards}};
  OJson tasks = OJson::array();
  for (const TaskRule& t : r.tasks) {
    tasks.push_back({{"taskId", t.taskId},
                     {"scope", t.scope},
                     {"type", t.type},
                     {"title", t.title},
                     {"condition", t.condition},
                     {"rewardGold", t.rewardGold}});
  }
  doc["tasks"] = tasks;
  OJson goods = OJson::array();
  for (const GoodsRule& g : r.goods) {
    goods.push_back({{"goodsId", g.goodsId},
                     {"list", g.list},
                     {"goodsType", g.goodsType},
                     {"goodsNum", g.goodsNum},
                     {"payment", g.payment},
                     {"dailyLimit", g.dailyLimit},
                     {"diamondPrice", g.diamondPrice},
                     {"icon", g.icon},
                     {"isUnlock", g.isUnlock}});
  }
  doc["goods"] = goods;
  OJson props = OJson::array();
  for (const PropRule& p : r.props.items) props.push_back({{"propId", p.propId}, {"initial", p.initial}});
  doc["props"] = {{"diamondPrice", r.props.diamondPrice},
                  {"buyAmount", r.props.buyAmount},
                  {"advertDailyLimit", r.props.advertDailyLimit},
                  {"items", props}};
  doc["gift"] = {
      {"enabled", r.gift.enabled}, {"requiredSpins", r.gift.requiredSpins}, {"loginRequired", r.gift.loginRequired},
      {"pageUrl", r.gift.pageUrl}, {"imageUrl", r.gift.imageUrl},           {"webViewType", r.gift.webViewType}};
  const RefusalMessages& m = r.messages;
  // These names must match the list in FromJson exactly; one that differs would make a written
  // document fail with "unknown member" when it is loaded.
  doc["messages"] = {{"suspended", m.suspended},
                     {"notEnoughLives", m.notEnoughLives},
                     {"notEnoughDiamonds", m.notEnoughDiamonds},
                     {"unknownPlay", m.unknownPlay},
                     {"noDoubleReward", m.noDoubleReward},
                     {"noLevelInProgress", m.noLevelInProgress},
                     {"stepsAdvertLimit", m.stepsAdvertLimit},
                     {"wheelLimit", m.wheelLimit},
                     {"chestCooling", m.chestCooling},
                     {"chestStale", m.chestStale},
                     {"unknownTask", m.unknownTask},
                     {"taskNotDone", m.taskNotDone},
                     {"taskClaimed", m.taskClaimed},
                     {"unknownGoods", m.unknownGoods},
                     {"goodsLimit", m.goodsLimit},
                     {"livesFull", m.livesFull},
                     {"unknownProp", m.unknownProp},
                     {"noProp", m.noProp},
                     {"propAdvertLimit", m.propAdvertLimit},
                     {"unknownPayment", m.unknownPayment},
                     {"giftDisabled", m.giftDisabled},
                     {"giftNotMet", m.giftNotMet},
                     {"unknownOperation", m.unknownOperation}};
  return doc;
}

}  // namespace pqserver
