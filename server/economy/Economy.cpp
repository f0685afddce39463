#include "server/economy/Economy.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

namespace pqserver {

namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Balances and counters go to a client that holds them in 32 bits.
constexpr std::int64_t kClientMax = INT32_MAX;

// A request body that does not have the members an operation needs; the text is shown.
struct BodyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const Json& Member(const Json& body, const char* key) {
  if (!body.is_object()) throw BodyError("The request is not a JSON object.");
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) throw BodyError(std::string("The request is missing \"") + key + "\".");
  return *it;
}

int IntMember(const Json& body, const char* key) {
  const Json& v = Member(body, key);
  if (!v.is_number_integer())
    throw BodyError(std::string("The request member \"") + key + "\" must be a whole number.");
  const auto n = v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
    throw BodyError(std::string("The request member \"") + key + "\" is out of range.");
  if (n < INT32_MIN || n > INT32_MAX)
    throw BodyError(std::string("The request member \"") + key + "\" is out of range.");
  return static_cast<int>(n);
}

std::string StringMember(const Json& body, const char* key) {
  const Json& v = Member(body, key);
  if (!v.is_string()) throw BodyError(std::string("The request member \"") + key + "\" must be a text.");
  return v.get<std::string>();
}

// A text member that may be absent or null (the client sends an unset text as null).
std::string OptionalString(const Json& body, const char* key) {
  if (!body.is_object()) throw BodyError("The request is not a JSON object.");
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) throw BodyError(std::string("The request member \"") + key + "\" must be a text.");
  return it->get<std::string>();
}

std::int64_t ClientNumber(std::int64_t v) { return std::clamp<std::int64_t>(v, INT32_MIN, kClientMax); }

void AddCapped(std::int64_t& balance, std::int64_t amount) { balance = std::min(balance + amount, kClientMax); }

void AddCapped(int& value, std::int64_t amount) {
  value = static_cast<int>(std::min<std::int64_t>(value + amount, kClientMax));
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// Draws an index by weight. The modulo bias of a 64-bit draw over small weights is far below
// anything measurable, and it keeps the sequence the same on every standard library.
template <typename T>
std::size_t DrawByWeight(const std::vector<T>& items, std::mt19937_64& rng) {
  std::uint64_t total = 0;
  for (const T& it : items) total += static_cast<std::uint64_t>(std::max(0, it.weight));
  std::uint64_t r = rng() % total;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto w = static_cast<std::uint64_t>(std::max(0, items[i].weight));
    if (r < w) return i;
    r -= w;
  }
  return items.size() - 1;
}

// Parses the play or chest reference "uid#n"; nothing when it is not of that form or names
// another player.
std::optional<std::int64_t> ParseReference(const std::string& ref, const std::string& uid) {
  const std::string prefix = uid + "#";
  if (ref.size() <= prefix.size() || ref.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string digits = ref.substr(prefix.size());
  if (digits.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Paths of the endpoints.
constexpr std::string_view kLogin = "/levelGame/user/login";
constexpr std::string_view kCancellation = "/levelGame/user/cancellation";
constexpr std::string_view kInvite = "/levelGame/invite/callback";
constexpr std::string_view kWheelItems = "/levelGame/bigTurntable/items";
constexpr std::string_view kWheelReward = "/levelGame/bigTurntable/reward";
constexpr std::string_view kShopList = "/levelGame/shop/shopList";
constexpr std::string_view kBuyGoods = "/levelGame/shop/buyGoods";
constexpr std::string_view kTaskList = "/levelGame/task/taskList";
constexpr std::string_view kTaskReward = "/levelGame/task/taskReward";
constexpr std::string_view kStart = "/levelGame/playLog/entranceByPhysical";
constexpr std::string_view kFinish = "/levelGame/playLog/getRewardByStar";
constexpr std::string_view kDouble = "/levelGame/playLog/getDoubleReward";
constexpr std::string_view kCheckSteps = "/levelGame/playLog/checkIncreaseSteps";
constexpr std::string_view kSteps = "/levelGame/playLog/increaseSteps";
constexpr std::string_view kRecovery = "/levelGame/physical/recovery";
constexpr std::string_view kChestTime = "/levelGame/box/boxCoolingTime";
constexpr std::string_view kChestReward = "/levelGame/box/getReward";
constexpr std::string_view kPropsNum = "/levelGame/prop/getPropsNum";
constexpr std::string_view kBuyProp = "/levelGame/prop/buyPropByHero";
constexpr std::string_view kUseProp = "/levelGame/prop/useProps";
constexpr std::string_view kActivation = "/levelGame/user/activationInfo";
constexpr std::string_view kWeb = "/levelGame/user/getWeb";
constexpr std::string_view kWebGift = "/levelGame/user/getWebgf";

using Method = Outcome (Economy::*)(PlayerState&, const Json&, std::int64_t, std::mt19937_64&) const;

struct Route {
  std::string_view path;
  Method method;
};

const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {kLogin, &Economy::Login},
      {kCancellation, &Economy::Cancellation},
      {kInvite, &Economy::InstallReferrer},
      {kWheelItems, &Economy::LuckyItems},
      {kWheelReward, &Economy::LuckyReward},
      {kShopList, &Economy::ShopList},
      {kBuyGoods, &Economy::BuyGoods},
      {kTaskList, &Economy::TaskList},
      {kTaskReward, &Economy::TaskReward},
      {kStart, &Economy::StartGame},
      {kFinish, &Economy::RewardByStar},
      {kDouble, &Economy::DoubleReward},
      {kCheckSteps, &Economy::CheckIncreaseSteps},
      {kSteps, &Economy::IncreaseSteps},
      {kRecovery, &Economy::Recovery},
      {kChestTime, &Economy::BoxCoolingTime},
      {kChestReward, &Economy::BoxReward},
      {kPropsNum, &Economy::PropsNum},
      {kBuyProp, &Economy::BuyProp},
      {kUseProp, &Economy::UseProp},
      {kActivation, &Economy::ActivationInfo},
      {kWeb, &Economy::Web},
      {kWebGift, &Economy::WebGift},
  };
  return routes;
}

// Runs one operation with body faults turned into refusals. `refusalData` is what "data"
// must hold when the operation refuses (null for most endpoints).
template <typename F>
Outcome Guarded(const OJson& refusalData, F&& run) {
  try {
    return run();
  } catch (const BodyError& e) {
    return Outcome::Refusal(e.what(), refusalData);
  } catch (const nlohmann::json::exception&) {
    return Outcome::Refusal("The request could not be read.", refusalData);
  }
}

}  // namespace

Economy::Economy(Rules rules) : rules_(std::move(rules)) {
  // Rules come through LoadRules, which validates them; rules built in code are checked here,
  // so the draws and lists below can rely on them.
  std::string fault = ValidateRules(rules_);
  if (!fault.empty()) throw std::invalid_argument("economy rules: " + fault);
}

// ---- player state ---------------------------------------------------------------------------

PlayerState Economy::NewGuest(std::string uid, std::int64_t nowMs) const {
  PlayerState s;
  s.userName = rules_.newPlayer.namePrefix + uid;
  s.uid = std::move(uid);
  s.avatar = rules_.newPlayer.avatar;
  s.status = kStatusGuest;
  s.createdAtMs = nowMs;
  s.passLevel = rules_.newPlayer.passLevel;
  s.goldNum = rules_.newPlayer.gold;
  s.diamondNum = rules_.newPlayer.diamonds;
  s.lives = rules_.lives.initial;
  s.livesAtMs = nowMs;
  s.day = EconomyDay(nowMs, rules_.dailyResetHourUtc);
  for (const PropRule& p : rules_.props.items) s.props[p.propId] = p.initial;
  return s;
}

void Economy::Refresh(PlayerState& s, std::int64_t nowMs) const {
  const std::int64_t today = EconomyDay(nowMs, rules_.dailyResetHourUtc);
  // Only a later day resets: a clock that steps back must not hand out a second day.
  if (today > s.day) {
    s.day = today;
    s.spinsToday = 0;
    s.levelsToday = 0;
    s.advertsToday = 0;
    s.propAdvertsToday = 0;
    s.goodsAdvertsToday.clear();
    s.claimedDayTasks.clear();
  }
  const LifeView v = RecoverLives(s.lives, s.livesAtMs, nowMs, rules_.lives.max, rules_.lives.recoverySeconds * 1000LL);
  s.lives = v.lives;
  s.livesAtMs = v.livesAtMs;
}

void Economy::SetSuspended(PlayerState& s, bool suspended) {
  if (suspended) {
    s.status = kStatusSuspended;
  } else {
    s.status = s.accountBound ? kStatusBound : kStatusGuest;
  }
}

OJson Economy::UserInfo(const PlayerState& s, const std::string& token) const {
  OJson u;
  u["uid"] = s.uid;
  u["userName"] = s.userName;
  u["status"] = s.status;
  u["token"] = token.empty() ? OJson(nullptr) : OJson(token);
  u["avatar"] = s.avatar;
  u["goldNum"] = ClientNumber(s.goldNum);
  u["diamondNum"] = ClientNumber(s.diamondNum);
  u["passLevel"] = s.passLevel;
  u["isActivation"] = s.isActivation;
  u["isNoAd"] = s.isNoAd;
  u["wid"] = s.wid;
  u["did"] = s.did;
  return u;
}

OJson Economy::LifeInfo(const PlayerState& s, std::int64_t nowMs) const {
  const LifeView v = RecoverLives(s.lives, s.livesAtMs, nowMs, rules_.lives.max, rules_.lives.recoverySeconds * 1000LL);
  return OJson{
      {"currentNum", v.lives}, {"nextRecoveryCountDown", v.nextRecoveryMs}, {"lessPhysical", rules_.lives.levelCost}};
}

OJson Economy::AppInfo(const PlayerState& s, std::int64_t nowMs) const {
  return OJson{{"physicalStrengthInfo", LifeInfo(s, nowMs)},
               {"reviveNum", rules_.extraSteps.maxAdvertsPerLevel},
               {"propPrice", rules_.props.diamondPrice}};
}

OJson Economy::AssetsVO(const PlayerState& s) const {
  return OJson{{"goldNum", ClientNumber(s.goldNum)}, {"diamondNum", ClientNumber(s.diamondNum)}};
}

Outcome Economy::AuthDevice(PlayerState& s, const std::string& token, std::int64_t nowMs) const {
  Refresh(s, nowMs);
  OJson data;
  data["token"] = token;
  data["appInfo"] = AppInfo(s, nowMs);
  data["userInfo"] = UserInfo(s, token);
  return Outcome::Success(std::move(data));
}

// ---- identity -------------------------------------------------------------------------------

Outcome Economy::Login(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const std::string account = StringMember(body, "account");
    if (account.empty()) throw BodyError("The request member \"account\" must not be empty.");
    const int accountType = IntMember(body, "accountType");
    const std::string name = OptionalString(body, "name");
    const std::string avatar = OptionalString(body, "avatar");
    const std::string mail = OptionalString(body, "mail");
    s.account = account;
    s.accountType = accountType;
    s.accountBound = true;
    s.status = kStatusBound;
    if (!name.empty()) s.userName = name;
    s.avatar = avatar;
    s.mail = mail;
    return Outcome::Success(OJson{{"userInfo", UserInfo(s, "")}});
  });
}

Outcome Economy::Cancellation(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  // A suspended player may not wipe the record and come back as a fresh guest.
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Outcome::Success(OJson::object());
}

Outcome Economy::InstallReferrer(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const std::string data = OptionalString(body, "callbackData");
    if (s.installReferrer.empty()) s.installReferrer = data;
    return Outcome::Success(OJson::object());
  });
}

// ---- wheel ----------------------------------------------------------------------------------

Outcome Economy::LuckyItems(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  OJson items = OJson::array();
  for (const WheelItem& it : rules_.wheel.items) {
    items.push_back({{"itemId", it.itemId},
                     {"type", it.type},
                     {"number", it.number},
                     {"icon", ReplaceAll(it.icon, "{base}", rules_.publicBaseUrl)}});
  }
  return Outcome::Success(OJson{{"maxCount", rules_.wheel.dailyLimit}, {"num", s.spinsToday}, {"items", items}});
}

Outcome Economy::LuckyReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const {
  Refresh(s, nowMs);
  const OJson refusalData = {{"todayNum", s.spinsToday}};
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended, refusalData);
  return Guarded(refusalData, [&] {
    IntMember(body, "frequency");  // only names the spin for retries; the count is ours
    if (s.spinsToday >= rules_.wheel.dailyLimit) return Outcome::Refusal(rules_.messages.wheelLimit, refusalData);
    const std::size_t index = DrawByWeight(rules_.wheel.items, rng);
    const WheelItem& prize = rules_.wheel.items[index];
    ++s.spinsToday;
    ++s.spinsTotal;
    ++s.advertsToday;
    ++s.advertsTotal;
    OJson data;
    data["itemId"] = prize.itemId;
    data["todayNum"] = s.spinsToday;
    if (index + 1 == rules_.wheel.items.size()) {
      AddCapped(s.lives, prize.number);
      data["physicalStrengthInfo"] = LifeInfo(s, nowMs);
    } else {
      AddCapped(prize.type == kWheelDiamond ? s.diamondNum : s.goldNum, prize.number);
      data["rewardNum"] = prize.number;
      data["assetsVO"] = AssetsVO(s);
    }
    return Outcome::Success(std::move(data));
  });
}

// ---- shop -----------------------------------------------------------------------------------

namespace {

int GoodsAdverts(const PlayerState& s, const std::string& goodsId) {
  auto it = s.goodsAdvertsToday.find(goodsId);
  return it == s.goodsAdvertsToday.end() ? 0 : it->second;
}

const GoodsRule* FindGoods(const Rules& rules, const std::string& goodsId) {
  for (const GoodsRule& g : rules.goods) {
    if (g.goodsId == goodsId) return &g;
  }
  return nullptr;
}

}  // namespace

Outcome Economy::ShopList(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  OJson lists = {{"goldList", OJson::array()},
                 {"physicalList", OJson::array()},
                 {"diamondList", OJson::array()},
                 {"adList", OJson::array()}};
  for (const GoodsRule& g : rules_.goods) {
    const bool byAdvert = g.payment == kPayByAdvert;
    OJson record = {
        {"goodsId", g.goodsId},
        {"goodsIcon", ReplaceAll(g.icon, "{base}", rules_.publicBaseUrl)},
        {"goodsType", g.goodsType},
        {"goodsNum", g.goodsNum},
        // Advert goods show "watched/limit", diamond goods their price.
        {"goodsPrice", std::to_string(byAdvert ? g.dailyLimit : g.diamondPrice)},
        {"currentVodNum", byAdvert ? GoodsAdverts(s, g.goodsId) : 0},
        {"goodsUseType", g.payment},
        {"isUnlock", g.isUnlock},
    };
    lists[g.list + "List"].push_back(std::move(record));
  }
  return Outcome::Success(std::move(lists));
}

Outcome Economy::BuyGoods(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    IntMember(body, "vdoNum");
    const std::string goodsId = StringMember(body, "goodsId");
    const GoodsRule* g = FindGoods(rules_, goodsId);
    if (!g) return Outcome::Refusal(rules_.messages.unknownGoods);
    const bool lives = g->goodsType == kGoodsLives;
    if (g->payment == kPayByAdvert) {
      if (GoodsAdverts(s, goodsId) >= g->dailyLimit) return Outcome::Refusal(rules_.messages.goodsLimit);
    } else {
      if (lives && s.lives >= rules_.lives.max) return Outcome::Refusal(rules_.messages.livesFull);
      if (s.diamondNum < g->diamondPrice) return Outcome::Refusal(rules_.messages.notEnoughDiamonds);
      s.diamondNum -= g->diamondPrice;
    }
    if (lives) {
      AddCapped(s.lives, g->goodsNum);
    } else {
      AddCapped(g->goodsType == kGoodsDiamond ? s.diamondNum : s.goldNum, g->goodsNum);
    }
    OJson data;
    data["assetsVO"] = AssetsVO(s);
    if (lives) data["physicalStrengthInfo"] = LifeInfo(s, nowMs);
    if (g->payment == kPayByAdvert) {
      const int watched = ++s.goodsAdvertsToday[goodsId];
      ++s.advertsToday;
      ++s.advertsTotal;
      data["vdoNum"] = watched;
    }
    return Outcome::Success(std::move(data));
  });
}

// ---- tasks ----------------------------------------------------------------------------------

namespace {

std::int64_t TaskProgress(const TaskRule& t, const PlayerState& s) {
  const bool daily = t.scope == kTaskDaily;
  switch (t.type) {
    case kTaskLevelsPassed:
      return daily ? s.levelsToday : s.levelsTotal;
    case kTaskLevelReached:
      return std::max(0, s.passLevel - 1);
    case kTaskSpins:
      return daily ? s.spinsToday : s.spinsTotal;
    case kTaskAdverts:
      return daily ? s.advertsToday : s.advertsTotal;
    default:
      return 0;
  }
}

bool TaskClaimed(const TaskRule& t, const PlayerState& s) {
  const std::set<int>& claimed = t.scope == kTaskDaily ? s.claimedDayTasks : s.claimedAchievements;
  return claimed.count(t.taskId) != 0;
}

const TaskRule* FindTask(const Rules& rules, int taskId) {
  for (const TaskRule& t : rules.tasks) {
    if (t.taskId == taskId) return &t;
  }
  return nullptr;
}

}  // namespace

Outcome Economy::TaskList(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  OJson lists = {{"achievementTasks", OJson::array()}, {"dayTasks", OJson::array()}};
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended, lists);
  // A claimed task leaves the list: daily ones until the next day, achievements for good.
  for (const TaskRule& t : rules_.tasks) {
    if (TaskClaimed(t, s)) continue;
    OJson record = {{"taskId", t.taskId},
                    {"taskBigType", t.scope},
                    {"taskType", t.type},
                    {"taskTitle", t.title},
                    {"currentNum", ClientNumber(TaskProgress(t, s))},
                    {"taskCondition", t.condition},
                    {"taskRewardGold", t.rewardGold}};
    lists[t.scope == kTaskDaily ? "dayTasks" : "achievementTasks"].push_back(std::move(record));
  }
  return Outcome::Success(std::move(lists));
}

Outcome Economy::TaskReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const TaskRule* t = FindTask(rules_, IntMember(body, "aTaskId"));
    if (!t) return Outcome::Refusal(rules_.messages.unknownTask);
    if (TaskClaimed(*t, s)) return Outcome::Refusal(rules_.messages.taskClaimed);
    if (TaskProgress(*t, s) < t->condition) return Outcome::Refusal(rules_.messages.taskNotDone);
    (t->scope == kTaskDaily ? s.claimedDayTasks : s.claimedAchievements).insert(t->taskId);
    AddCapped(s.goldNum, t->rewardGold);
    return Outcome::Success(OJson{{"assetsVO", AssetsVO(s)}});
  });
}

// ---- levels ---------------------------------------------------------------------------------

Outcome Economy::StartGame(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    // The level played is the player's own level counter; the reported one is not trusted.
    IntMember(body, "playLevel");
    if (s.lives < rules_.lives.levelCost) return Outcome::Refusal(rules_.messages.notEnoughLives);
    // From full (or above) the recovery interval starts now.
    if (s.lives >= rules_.lives.max) s.livesAtMs = nowMs;
    s.lives -= rules_.lives.levelCost;
    ++s.playCounter;
    s.openPlays.push_back(s.playCounter);
    const auto keep = static_cast<std::size_t>(rules_.levels.maxOpenPlays);
    if (s.openPlays.size() > keep) s.openPlays.erase(s.openPlays.begin(), s.openPlays.end() - keep);
    s.stepsAdverts = 0;
    return Outcome::Success(OJson{{"physicalStrengthInfo", LifeInfo(s, nowMs)}, {"num", ClientNumber(s.playCounter)}});
  });
}

Outcome Economy::RewardByStar(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    IntMember(body, "playLevel");
    const std::string num = StringMember(body, "num");
    const int stars = IntMember(body, "starNum");
    if (stars < 0 || stars > 3) throw BodyError("The number of stars must be from 0 to 3.");
    const auto play = ParseReference(num, s.uid);
    if (!play || std::find(s.openPlays.begin(), s.openPlays.end(), *play) == s.openPlays.end())
      return Outcome::Refusal(rules_.messages.unknownPlay);
    const int gold = rules_.levels.goldByStars[stars];
    const int diamonds = rules_.levels.diamondsByStars[stars];
    AddCapped(s.goldNum, gold);
    AddCapped(s.diamondNum, diamonds);
    AddCapped(s.passLevel, 1);
    ++s.levelsToday;
    ++s.levelsTotal;
    // Winning the level closes every play of it: none of them can be rewarded again.
    s.openPlays.clear();
    s.doubleSign = *play;
    s.doubleGold = gold;
    return Outcome::Success(
        OJson{{"assetsVO", AssetsVO(s)}, {"reward", gold}, {"diamondNum", diamonds}, {"aSign", ClientNumber(*play)}});
  });
}

Outcome Economy::DoubleReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    IntMember(body, "playLevel");
    const int sign = IntMember(body, "aSign");
    if (s.doubleSign == 0 || sign != s.doubleSign) return Outcome::Refusal(rules_.messages.noDoubleReward);
    const std::int64_t doubled = s.doubleGold * rules_.levels.doubleMultiplier;
    AddCapped(s.goldNum, doubled - s.doubleGold);
    s.doubleSign = 0;
    s.doubleGold = 0;
    ++s.advertsToday;
    ++s.advertsTotal;
    return Outcome::Success(OJson{{"doubleReward", ClientNumber(doubled)}, {"assetsVO", AssetsVO(s)}});
  });
}

Outcome Economy::CheckIncreaseSteps(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Outcome::Success(OJson{{"maxNum", rules_.extraSteps.maxAdvertsPerLevel},
                                {"stepsPrice", rules_.extraSteps.diamondPrice},
                                {"currentNum", s.stepsAdverts}});
}

Outcome Economy::IncreaseSteps(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const int type = IntMember(body, "type");
    IntMember(body, "vdoNum");
    if (type != 4 && type != 1) return Outcome::Refusal(rules_.messages.unknownPayment);
    if (s.openPlays.empty()) return Outcome::Refusal(rules_.messages.noLevelInProgress);
    if (type == 4) {
      if (s.diamondNum < rules_.extraSteps.diamondPrice) return Outcome::Refusal(rules_.messages.notEnoughDiamonds);
      s.diamondNum -= rules_.extraSteps.diamondPrice;
      return Outcome::Success(OJson{{"assetsVO", AssetsVO(s)}});
    }
    if (s.stepsAdverts >= rules_.extraSteps.maxAdvertsPerLevel)
      return Outcome::Refusal(rules_.messages.stepsAdvertLimit);
    ++s.stepsAdverts;
    ++s.advertsToday;
    ++s.advertsTotal;
    return Outcome::Success(OJson{{"vdoNum", s.stepsAdverts}});
  });
}

// ---- lives ----------------------------------------------------------------------------------

Outcome Economy::Recovery(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Outcome::Success(OJson{{"physicalStrengthInfo", LifeInfo(s, nowMs)}});
}

// ---- chest ----------------------------------------------------------------------------------

namespace {

std::int64_t ChestRemainingMs(const PlayerState& s, const Rules& rules, std::int64_t nowMs) {
  if (s.chestOpenCount == 0 && s.chestOpenedAtMs == 0) return 0;
  const std::int64_t cooling = rules.chest.coolingSeconds * 1000LL;
  // Never more than one whole cooling time, even when the clock stepped back.
  return std::clamp<std::int64_t>(s.chestOpenedAtMs + cooling - nowMs, 0, cooling);
}

}  // namespace

Outcome Economy::BoxCoolingTime(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Outcome::Success(OJson{{"remainTime", std::to_string(ChestRemainingMs(s, rules_, nowMs))},
                                {"openNum", ClientNumber(s.chestOpenCount)}});
}

Outcome Economy::BoxReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const auto count = ParseReference(StringMember(body, "num"), s.uid);
    if (!count || *count != s.chestOpenCount) return Outcome::Refusal(rules_.messages.chestStale);
    if (ChestRemainingMs(s, rules_, nowMs) > 0) return Outcome::Refusal(rules_.messages.chestCooling);
    const int gold = rules_.chest.rewards[DrawByWeight(rules_.chest.rewards, rng)].gold;
    AddCapped(s.goldNum, gold);
    ++s.chestOpenCount;
    s.chestOpenedAtMs = nowMs;
    ++s.advertsToday;
    ++s.advertsTotal;
    return Outcome::Success(OJson{{"assetsVO", AssetsVO(s)},
                                  {"remainTime", std::to_string(ChestRemainingMs(s, rules_, nowMs))},
                                  {"openNum", ClientNumber(s.chestOpenCount)},
                                  {"reward", gold}});
  });
}

// ---- props ----------------------------------------------------------------------------------

namespace {

bool KnownProp(const Rules& rules, int propId) {
  for (const PropRule& p : rules.props.items) {
    if (p.propId == propId) return true;
  }
  return false;
}

int PropCount(const PlayerState& s, int propId) {
  auto it = s.props.find(propId);
  return it == s.props.end() ? 0 : it->second;
}

}  // namespace

Outcome Economy::PropsNum(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  OJson list = OJson::array();
  for (const PropRule& p : rules_.props.items) {
    list.push_back({{"propId", p.propId}, {"propNum", PropCount(s, p.propId)}});
  }
  return Outcome::Success(OJson{{"num", s.propAdvertsToday}, {"userPropVO", list}});
}

Outcome Economy::BuyProp(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const int propId = IntMember(body, "propId");
    IntMember(body, "vdoNum");
    const int type = IntMember(body, "type");
    if (!KnownProp(rules_, propId)) return Outcome::Refusal(rules_.messages.unknownProp);
    if (type == 4) {
      if (s.diamondNum < rules_.props.diamondPrice) return Outcome::Refusal(rules_.messages.notEnoughDiamonds);
      s.diamondNum -= rules_.props.diamondPrice;
    } else if (type == 1) {
      if (s.propAdvertsToday >= rules_.props.advertDailyLimit) return Outcome::Refusal(rules_.messages.propAdvertLimit);
      ++s.propAdvertsToday;
      ++s.advertsToday;
      ++s.advertsTotal;
    } else {
      return Outcome::Refusal(rules_.messages.unknownPayment);
    }
    int& count = s.props[propId];
    AddCapped(count, rules_.props.buyAmount);
    return Outcome::Success(OJson{{"Props", {{"propId", propId}, {"propNum", count}}}, {"assetsVO", AssetsVO(s)}});
  });
}

Outcome Economy::UseProp(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const int propId = IntMember(body, "propIds");
    if (!KnownProp(rules_, propId)) return Outcome::Refusal(rules_.messages.unknownProp);
    if (PropCount(s, propId) < 1) return Outcome::Refusal(rules_.messages.noProp);
    const int left = --s.props[propId];
    OJson list = OJson::array();
    list.push_back({{"propId", propId}, {"propNum", left}});
    return Outcome::Success(OJson{{"userPropVO", list}});
  });
}

// ---- gift card ------------------------------------------------------------------------------

namespace {

bool GiftConditionsMet(const Rules& rules, const PlayerState& s) {
  const bool login = !rules.gift.loginRequired || s.status == kStatusBound;
  return login && s.spinsTotal >= rules.gift.requiredSpins;
}

}  // namespace

Outcome Economy::ActivationInfo(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended, OJson::object());
  return Outcome::Success(OJson{{"requireBigTurntable", rules_.gift.requiredSpins},
                                {"requireLogin", rules_.gift.loginRequired},
                                {"currentBigTurntable", ClientNumber(s.spinsTotal)},
                                {"currentIsLogin", s.status == kStatusBound}});
}

Outcome Economy::Web(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  if (!rules_.gift.enabled) return Outcome::Refusal(rules_.messages.giftDisabled);
  // The client activates the gift card by asking for its page: the server records it then.
  if (!s.isActivation) {
    if (!GiftConditionsMet(rules_, s)) return Outcome::Refusal(rules_.messages.giftNotMet);
    s.isActivation = true;
  }
  std::string url = ReplaceAll(rules_.gift.pageUrl, "{base}", rules_.publicBaseUrl);
  url = ReplaceAll(std::move(url), "{uid}", s.uid);
  return Outcome::Success(OJson{{"webUrl", url}});
}

Outcome Economy::WebGift(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  if (!rules_.gift.enabled) return Outcome::Success(OJson{{"webGift", nullptr}});
  return Outcome::Success(OJson{{"webGift",
                                 {{"isActivation", s.isActivation ? "true" : "false"},
                                  {"imgUrl", ReplaceAll(rules_.gift.imageUrl, "{base}", rules_.publicBaseUrl)},
                                  {"webViewType", rules_.gift.webViewType}}}});
}

// ---- dispatch and retries -------------------------------------------------------------------

Outcome Economy::Handle(std::string_view path, PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const {
  for (const Route& r : Routes()) {
    if (r.path == path) return (this->*r.method)(s, body, nowMs, rng);
  }
  return Outcome::Refusal(rules_.messages.unknownOperation);
}

const std::vector<std::string_view>& Economy::Paths() {
  static const std::vector<std::string_view> paths = [] {
    std::vector<std::string_view> out;
    for (const Route& r : Routes()) out.push_back(r.path);
    return out;
  }();
  return paths;
}

std::optional<std::string> Economy::IdempotencyKey(std::string_view path, const PlayerState& s, const Json& body,
                                                   std::int64_t nowMs) const {
  try {
    const std::int64_t today = EconomyDay(nowMs, rules_.dailyResetHourUtc);
    const bool sameDay = s.day >= today;  // the stored daily counters still count for today
    const std::string day = std::to_string(today);

    // Plays, chest openings and double-reward tickets are numbered for good: one key each.
    if (path == kFinish) return "finish:" + StringMember(body, "num");
    if (path == kChestReward) return "chest:" + StringMember(body, "num");
    if (path == kDouble) return "double:" + std::to_string(IntMember(body, "aSign"));

    // Counted adverts: the request carries the count the client saw. A count at or below ours
    // may be a retry of an answered request; a count above ours is a stale copy from an
    // earlier day and names nothing we answered, so it gets no key (a later spin reaching
    // that count would otherwise be taken for a retry).
    if (path == kWheelReward) {
      const int seen = IntMember(body, "frequency");
      const int ours = sameDay ? s.spinsToday : 0;
      if (seen < 0 || seen > ours) return std::nullopt;
      return "wheel:" + day + ":" + std::to_string(seen);
    }
    if (path == kBuyGoods) {
      const std::string goodsId = StringMember(body, "goodsId");
      const GoodsRule* g = FindGoods(rules_, goodsId);
      if (!g || g->payment != kPayByAdvert) return std::nullopt;
      const int seen = IntMember(body, "vdoNum");
      const int ours = sameDay ? GoodsAdverts(s, goodsId) : 0;
      if (seen < 0 || seen > ours) return std::nullopt;
      return "goods:" + day + ":" + goodsId + ":" + std::to_string(seen);
    }
    if (path == kSteps) {
      if (IntMember(body, "type") == 4) return std::nullopt;
      const int seen = IntMember(body, "vdoNum");
      if (seen < 0 || seen > s.stepsAdverts) return std::nullopt;
      return "steps:" + std::to_string(s.playCounter) + ":" + std::to_string(seen);
    }
    if (path == kTaskReward) {
      const TaskRule* t = FindTask(rules_, IntMember(body, "aTaskId"));
      if (!t) return std::nullopt;
      if (t->scope == kTaskDaily) return "task:" + day + ":" + std::to_string(t->taskId);
      return "task:achievement:" + std::to_string(t->taskId);
    }
    // Level starts, prop purchases and uses, diamond purchases and identity calls carry
    // nothing that tells a retry from a new request (two prop purchases in a row send the
    // same vdoNum), so they run again.
    return std::nullopt;
  } catch (const BodyError&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace pqserver
