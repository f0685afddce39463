#include "server/economy/Economy.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

#include "protocol/Endpoints.h"

namespace pqserver {

namespace {

namespace proto = pq::protocol;
using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Balances and counters go to a client that holds them in 32 bits.
constexpr std::int64_t kClientMax = INT32_MAX;

// A request body that does not have the members an operation needs; the text is shown.
struct BodyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Request members are read by the names of the request tables (protocol/Requests.h).
const Json& Member(const Json& body, std::string_view key) {
  if (!body.is_object()) throw BodyError("The request is not a JSON object.");
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) throw BodyError("The request is missing \"" + std::string(key) + "\".");
  return *it;
}

int IntMember(const Json& body, std::string_view key) {
  const Json& v = Member(body, key);
  if (!v.is_number_integer())
    throw BodyError("The request member \"" + std::string(key) + "\" must be a whole number.");
  const auto n = v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
    throw BodyError("The request member \"" + std::string(key) + "\" is out of range.");
  if (n < INT32_MIN || n > INT32_MAX)
    throw BodyError("The request member \"" + std::string(key) + "\" is out of range.");
  return static_cast<int>(n);
}

std::string StringMember(const Json& body, std::string_view key) {
  const Json& v = Member(body, key);
  if (!v.is_string()) throw BodyError("The request member \"" + std::string(key) + "\" must be a text.");
  return v.get<std::string>();
}

// A text member that may be absent or null (the client sends an unset text as null).
std::string OptionalString(const Json& body, std::string_view key) {
  if (!body.is_object()) throw BodyError("The request is not a JSON object.");
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) throw BodyError("The request member \"" + std::string(key) + "\" must be a text.");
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

// Reply members are written by the names of the reply tables (protocol/Replies.h and the
// "data" records of protocol/Endpoints.h), in the order the client has always been sent them.

OJson Economy::UserInfo(const PlayerState& s, const std::string& token) const {
  using U = proto::UserInfo;
  OJson u;
  u[U::uid.name] = s.uid;
  u[U::userName.name] = s.userName;
  u[U::status.name] = s.status;
  u[U::token.name] = token.empty() ? OJson(nullptr) : OJson(token);
  u[U::avatar.name] = s.avatar;
  u[U::goldNum.name] = ClientNumber(s.goldNum);
  u[U::diamondNum.name] = ClientNumber(s.diamondNum);
  u[U::passLevel.name] = s.passLevel;
  u[U::isActivation.name] = s.isActivation;
  u[U::isNoAd.name] = s.isNoAd;
  u[U::wid.name] = s.wid;
  u[U::did.name] = s.did;
  return u;
}

OJson Economy::LifeInfo(const PlayerState& s, std::int64_t nowMs) const {
  using L = proto::PhysicalStrengthInfo;
  const LifeView v = RecoverLives(s.lives, s.livesAtMs, nowMs, rules_.lives.max, rules_.lives.recoverySeconds * 1000LL);
  return OJson{{L::currentNum.name, v.lives},
               {L::nextRecoveryCountDown.name, v.nextRecoveryMs},
               {L::lessPhysical.name, rules_.lives.levelCost}};
}

OJson Economy::AppInfo(const PlayerState& s, std::int64_t nowMs) const {
  using A = proto::AppInfo;
  return OJson{{A::physicalStrengthInfo.name, LifeInfo(s, nowMs)},
               {A::reviveNum.name, rules_.extraSteps.maxAdvertsPerLevel},
               {A::propPrice.name, rules_.props.diamondPrice}};
}

OJson Economy::AssetsVO(const PlayerState& s) const {
  using A = proto::AssetsVO;
  return OJson{{A::goldNum.name, ClientNumber(s.goldNum)}, {A::diamondNum.name, ClientNumber(s.diamondNum)}};
}

Outcome Economy::AuthDevice(PlayerState& s, const std::string& token, std::int64_t nowMs) const {
  using D = proto::AuthDeviceData;
  Refresh(s, nowMs);
  OJson data;
  data[D::token.name] = token;
  data[D::appInfo.name] = AppInfo(s, nowMs);
  data[D::userInfo.name] = UserInfo(s, token);
  return Outcome::Success(std::move(data));
}

// ---- identity -------------------------------------------------------------------------------

Outcome Economy::Login(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::RepLoginBodyInfo>;
  return Guarded(nullptr, [&] {
    const std::string account = StringMember(body, F::account.member.name);
    if (account.empty()) throw BodyError("The request member \"account\" must not be empty.");
    const int accountType = IntMember(body, F::accountType.member.name);
    const std::string name = OptionalString(body, F::name.member.name);
    const std::string avatar = OptionalString(body, F::avatar.member.name);
    const std::string mail = OptionalString(body, F::mail.member.name);
    s.account = account;
    s.accountType = accountType;
    s.accountBound = true;
    s.status = kStatusBound;
    if (!name.empty()) s.userName = name;
    s.avatar = avatar;
    s.mail = mail;
    return Outcome::Success(OJson{{proto::BindingLoginData::userInfo.name, UserInfo(s, "")}});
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
    const std::string data =
        OptionalString(body, proto::Fields<proto::ReqInstallReferrerInfo>::callbackData.member.name);
    if (s.installReferrer.empty()) s.installReferrer = data;
    return Outcome::Success(OJson::object());
  });
}

// ---- wheel ----------------------------------------------------------------------------------

Outcome Economy::LuckyItems(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using I = proto::WheelItem;
  using D = proto::LuckyInfoData;
  OJson items = OJson::array();
  for (const WheelItem& it : rules_.wheel.items) {
    items.push_back({{I::itemId.name, it.itemId},
                     {I::type.name, it.type},
                     {I::number.name, it.number},
                     {I::icon.name, ReplaceAll(it.icon, "{base}", rules_.publicBaseUrl)}});
  }
  return Outcome::Success(
      OJson{{D::maxCount.name, rules_.wheel.dailyLimit}, {D::num.name, s.spinsToday}, {D::items.name, items}});
}

Outcome Economy::LuckyReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const {
  using D = proto::LuckyDrawRewardData;
  Refresh(s, nowMs);
  const OJson refusalData = {{D::todayNum.name, s.spinsToday}};
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended, refusalData);
  return Guarded(refusalData, [&] {
    // Only names the spin for retries; the count is ours.
    IntMember(body, proto::Fields<proto::RspLuckyDrawStart>::frequency.member.name);
    if (s.spinsToday >= rules_.wheel.dailyLimit) return Outcome::Refusal(rules_.messages.wheelLimit, refusalData);
    const std::size_t index = DrawByWeight(rules_.wheel.items, rng);
    const WheelItem& prize = rules_.wheel.items[index];
    ++s.spinsToday;
    ++s.spinsTotal;
    ++s.advertsToday;
    ++s.advertsTotal;
    OJson data;
    data[D::itemId.name] = prize.itemId;
    data[D::todayNum.name] = s.spinsToday;
    if (index + 1 == rules_.wheel.items.size()) {
      AddCapped(s.lives, prize.number);
      data[D::physicalStrengthInfo.name] = LifeInfo(s, nowMs);
    } else {
      AddCapped(prize.type == kWheelDiamond ? s.diamondNum : s.goldNum, prize.number);
      data[D::rewardNum.name] = prize.number;
      data[D::assetsVO.name] = AssetsVO(s);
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

// The shop list a good is shown in; the rules allow these four lists only.
std::string_view ListOf(const GoodsRule& g) {
  if (g.list == "gold") return proto::ShopData::goldList.name;
  if (g.list == "physical") return proto::ShopData::physicalList.name;
  if (g.list == "diamond") return proto::ShopData::diamondList.name;
  return proto::ShopData::adList.name;
}

}  // namespace

Outcome Economy::ShopList(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::ShopData;
  using G = proto::Goods;
  OJson lists = {{D::goldList.name, OJson::array()},
                 {D::physicalList.name, OJson::array()},
                 {D::diamondList.name, OJson::array()},
                 {D::adList.name, OJson::array()}};
  for (const GoodsRule& g : rules_.goods) {
    const bool byAdvert = g.payment == kPayByAdvert;
    OJson record = {
        {G::goodsId.name, g.goodsId},
        {G::goodsIcon.name, ReplaceAll(g.icon, "{base}", rules_.publicBaseUrl)},
        {G::goodsType.name, g.goodsType},
        {G::goodsNum.name, g.goodsNum},
        // Advert goods show "watched/limit", diamond goods their price.
        {G::goodsPrice.name, std::to_string(byAdvert ? g.dailyLimit : g.diamondPrice)},
        {G::currentVodNum.name, byAdvert ? GoodsAdverts(s, g.goodsId) : 0},
        {G::goodsUseType.name, g.payment},
        {G::isUnlock.name, g.isUnlock},
    };
    lists[ListOf(g)].push_back(std::move(record));
  }
  return Outcome::Success(std::move(lists));
}

Outcome Economy::BuyGoods(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::ReqBuyGoods>;
  using D = proto::BuyGoodsData;
  return Guarded(nullptr, [&] {
    IntMember(body, F::vdoNum.member.name);
    const std::string goodsId = StringMember(body, F::goodsId.member.name);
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
    data[D::assetsVO.name] = AssetsVO(s);
    if (lives) data[D::physicalStrengthInfo.name] = LifeInfo(s, nowMs);
    if (g->payment == kPayByAdvert) {
      const int watched = ++s.goodsAdvertsToday[goodsId];
      ++s.advertsToday;
      ++s.advertsTotal;
      data[D::vdoNum.name] = watched;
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
  using D = proto::TaskInfoData;
  using T = proto::Task;
  Refresh(s, nowMs);
  OJson lists = {{D::achievementTasks.name, OJson::array()}, {D::dayTasks.name, OJson::array()}};
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended, lists);
  // A claimed task leaves the list: daily ones until the next day, achievements for good.
  for (const TaskRule& t : rules_.tasks) {
    if (TaskClaimed(t, s)) continue;
    OJson record = {{T::taskId.name, t.taskId},
                    {T::taskBigType.name, t.scope},
                    {T::taskType.name, t.type},
                    {T::taskTitle.name, t.title},
                    {T::currentNum.name, ClientNumber(TaskProgress(t, s))},
                    {T::taskCondition.name, t.condition},
                    {T::taskRewardGold.name, t.rewardGold}};
    lists[t.scope == kTaskDaily ? D::dayTasks.name : D::achievementTasks.name].push_back(std::move(record));
  }
  return Outcome::Success(std::move(lists));
}

Outcome Economy::TaskReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const TaskRule* t = FindTask(rules_, IntMember(body, proto::Fields<proto::ReqGetTaskReward>::aTaskId.member.name));
    if (!t) return Outcome::Refusal(rules_.messages.unknownTask);
    if (TaskClaimed(*t, s)) return Outcome::Refusal(rules_.messages.taskClaimed);
    if (TaskProgress(*t, s) < t->condition) return Outcome::Refusal(rules_.messages.taskNotDone);
    (t->scope == kTaskDaily ? s.claimedDayTasks : s.claimedAchievements).insert(t->taskId);
    AddCapped(s.goldNum, t->rewardGold);
    return Outcome::Success(OJson{{proto::TaskRewardData::assetsVO.name, AssetsVO(s)}});
  });
}

// ---- levels ---------------------------------------------------------------------------------

Outcome Economy::StartGame(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    // The level played is the player's own level counter; the reported one is not trusted.
    IntMember(body, proto::Fields<proto::ReqStartGameData>::playLevel.member.name);
    if (s.lives < rules_.lives.levelCost) return Outcome::Refusal(rules_.messages.notEnoughLives);
    // From full (or above) the recovery interval starts now.
    if (s.lives >= rules_.lives.max) s.livesAtMs = nowMs;
    s.lives -= rules_.lives.levelCost;
    ++s.playCounter;
    s.openPlays.push_back(s.playCounter);
    const auto keep = static_cast<std::size_t>(rules_.levels.maxOpenPlays);
    if (s.openPlays.size() > keep) s.openPlays.erase(s.openPlays.begin(), s.openPlays.end() - keep);
    s.stepsAdverts = 0;
    using D = proto::StartGameData;
    return Outcome::Success(
        OJson{{D::physicalStrengthInfo.name, LifeInfo(s, nowMs)}, {D::num.name, ClientNumber(s.playCounter)}});
  });
}

Outcome Economy::RewardByStar(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::ReqGameFinishData>;
  using D = proto::RewardByStarData;
  return Guarded(nullptr, [&] {
    IntMember(body, F::playLevel.member.name);
    const std::string num = StringMember(body, F::num.member.name);
    const int stars = IntMember(body, F::starNum.member.name);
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
    return Outcome::Success(OJson{{D::assetsVO.name, AssetsVO(s)},
                                  {D::reward.name, gold},
                                  {D::diamondNum.name, diamonds},
                                  {D::aSign.name, ClientNumber(*play)}});
  });
}

Outcome Economy::DoubleReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::ReqGetDoubleRewardData>;
  using D = proto::DoubleRewardData;
  return Guarded(nullptr, [&] {
    IntMember(body, F::playLevel.member.name);
    const int sign = IntMember(body, F::aSign.member.name);
    if (s.doubleSign == 0 || sign != s.doubleSign) return Outcome::Refusal(rules_.messages.noDoubleReward);
    const std::int64_t doubled = s.doubleGold * rules_.levels.doubleMultiplier;
    AddCapped(s.goldNum, doubled - s.doubleGold);
    s.doubleSign = 0;
    s.doubleGold = 0;
    ++s.advertsToday;
    ++s.advertsTotal;
    return Outcome::Success(OJson{{D::doubleReward.name, ClientNumber(doubled)}, {D::assetsVO.name, AssetsVO(s)}});
  });
}

Outcome Economy::CheckIncreaseSteps(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::CheckIncreaseStepsData;
  return Outcome::Success(OJson{{D::maxNum.name, rules_.extraSteps.maxAdvertsPerLevel},
                                {D::stepsPrice.name, rules_.extraSteps.diamondPrice},
                                {D::currentNum.name, s.stepsAdverts}});
}

Outcome Economy::IncreaseSteps(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::ReqIncreaseSteps>;
  using D = proto::IncreaseStepsData;
  return Guarded(nullptr, [&] {
    const int type = IntMember(body, F::type.member.name);
    IntMember(body, F::vdoNum.member.name);
    if (type != 4 && type != 1) return Outcome::Refusal(rules_.messages.unknownPayment);
    if (s.openPlays.empty()) return Outcome::Refusal(rules_.messages.noLevelInProgress);
    if (type == 4) {
      if (s.diamondNum < rules_.extraSteps.diamondPrice) return Outcome::Refusal(rules_.messages.notEnoughDiamonds);
      s.diamondNum -= rules_.extraSteps.diamondPrice;
      return Outcome::Success(OJson{{D::assetsVO.name, AssetsVO(s)}});
    }
    if (s.stepsAdverts >= rules_.extraSteps.maxAdvertsPerLevel)
      return Outcome::Refusal(rules_.messages.stepsAdvertLimit);
    ++s.stepsAdverts;
    ++s.advertsToday;
    ++s.advertsTotal;
    return Outcome::Success(OJson{{D::vdoNum.name, s.stepsAdverts}});
  });
}

// ---- lives ----------------------------------------------------------------------------------

Outcome Economy::Recovery(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Outcome::Success(OJson{{proto::UpdateLifeData::physicalStrengthInfo.name, LifeInfo(s, nowMs)}});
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
  using D = proto::BoxCoolingTimeData;
  return Outcome::Success(OJson{{D::remainTime.name, std::to_string(ChestRemainingMs(s, rules_, nowMs))},
                                {D::openNum.name, ClientNumber(s.chestOpenCount)}});
}

Outcome Economy::BoxReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::BoxRewardData;
  return Guarded(nullptr, [&] {
    const auto count =
        ParseReference(StringMember(body, proto::Fields<proto::ReqGetBoxReward>::num.member.name), s.uid);
    if (!count || *count != s.chestOpenCount) return Outcome::Refusal(rules_.messages.chestStale);
    if (ChestRemainingMs(s, rules_, nowMs) > 0) return Outcome::Refusal(rules_.messages.chestCooling);
    const int gold = rules_.chest.rewards[DrawByWeight(rules_.chest.rewards, rng)].gold;
    AddCapped(s.goldNum, gold);
    ++s.chestOpenCount;
    s.chestOpenedAtMs = nowMs;
    ++s.advertsToday;
    ++s.advertsTotal;
    return Outcome::Success(OJson{{D::assetsVO.name, AssetsVO(s)},
                                  {D::remainTime.name, std::to_string(ChestRemainingMs(s, rules_, nowMs))},
                                  {D::openNum.name, ClientNumber(s.chestOpenCount)},
                                  {D::reward.name, gold}});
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

OJson PropRecord(int propId, int count) {
  return OJson{{proto::Prop::propId.name, propId}, {proto::Prop::propNum.name, count}};
}

}  // namespace

Outcome Economy::PropsNum(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::PropsNumData;
  OJson list = OJson::array();
  for (const PropRule& p : rules_.props.items) list.push_back(PropRecord(p.propId, PropCount(s, p.propId)));
  return Outcome::Success(OJson{{D::num.name, s.propAdvertsToday}, {D::userPropVO.name, list}});
}

Outcome Economy::BuyProp(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::ReqBuyProp>;
  using D = proto::BuyPropData;
  return Guarded(nullptr, [&] {
    const int propId = IntMember(body, F::propId.member.name);
    IntMember(body, F::vdoNum.member.name);
    const int type = IntMember(body, F::type.member.name);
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
    return Outcome::Success(OJson{{D::Props.name, PropRecord(propId, count)}, {D::assetsVO.name, AssetsVO(s)}});
  });
}

Outcome Economy::UseProp(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const int propId = IntMember(body, proto::Fields<proto::ReqUseProp>::propIds.member.name);
    if (!KnownProp(rules_, propId)) return Outcome::Refusal(rules_.messages.unknownProp);
    if (PropCount(s, propId) < 1) return Outcome::Refusal(rules_.messages.noProp);
    const int left = --s.props[propId];
    OJson list = OJson::array();
    list.push_back(PropRecord(propId, left));
    return Outcome::Success(OJson{{proto::UsePropData::userPropVO.name, list}});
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
  using D = proto::ActivationInfoData;
  return Outcome::Success(OJson{{D::requireBigTurntable.name, rules_.gift.requiredSpins},
                                {D::requireLogin.name, rules_.gift.loginRequired},
                                {D::currentBigTurntable.name, ClientNumber(s.spinsTotal)},
                                {D::currentIsLogin.name, s.status == kStatusBound}});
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
  return Outcome::Success(OJson{{proto::WebData::webUrl.name, url}});
}

Outcome Economy::WebGift(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::WebGiftData;
  using G = proto::WebGift;
  if (!rules_.gift.enabled) return Outcome::Success(OJson{{D::webGift.name, nullptr}});
  return Outcome::Success(OJson{{D::webGift.name,
                                 {{G::isActivation.name, s.isActivation ? "true" : "false"},
                                  {G::imgUrl.name, ReplaceAll(rules_.gift.imageUrl, "{base}", rules_.publicBaseUrl)},
                                  {G::webViewType.name, rules_.gift.webViewType}}}});
}

// ---- dispatch and retries -------------------------------------------------------------------

namespace {

// For a request counted by adverts (Repeat::CountedAdvert): how many of them we have answered,
// and what the count runs within (a day, one good on a day, one level played), which is the
// part of the key between the prefix and the count. Nothing when this request is not counted.
struct AdvertCount {
  int ours = 0;
  std::string scope;
};
using AdvertCounter = std::optional<AdvertCount> (*)(const Rules& rules, const PlayerState& s, const Json& body,
                                                     bool sameDay, const std::string& day);

std::optional<AdvertCount> WheelSpins(const Rules&, const PlayerState& s, const Json&, bool sameDay,
                                      const std::string& day) {
  return AdvertCount{sameDay ? s.spinsToday : 0, day};
}

std::optional<AdvertCount> GoodsAdvertsWatched(const Rules& rules, const PlayerState& s, const Json& body, bool sameDay,
                                               const std::string& day) {
  const std::string goodsId = StringMember(body, proto::Fields<proto::ReqBuyGoods>::goodsId.member.name);
  const GoodsRule* g = FindGoods(rules, goodsId);
  // Goods paid with diamonds send nothing that tells a retry from a second purchase.
  if (!g || g->payment != kPayByAdvert) return std::nullopt;
  return AdvertCount{sameDay ? GoodsAdverts(s, goodsId) : 0, day + ":" + goodsId};
}

std::optional<AdvertCount> StepsAdverts(const Rules&, const PlayerState& s, const Json& body, bool,
                                        const std::string&) {
  // Steps paid with diamonds (type 4) run again, as any diamond purchase; adverts count per level.
  if (IntMember(body, proto::Fields<proto::ReqIncreaseSteps>::type.member.name) == 4) return std::nullopt;
  return AdvertCount{s.stepsAdverts, std::to_string(s.playCounter)};
}

using Operation = Outcome (Economy::*)(PlayerState&, const Json&, std::int64_t, std::mt19937_64&) const;

// The operation of each endpoint the economy answers, and where a counted request's count is ours.
struct Route {
  const proto::Endpoint* endpoint;
  Operation run;
  AdvertCounter counter = nullptr;
};

constexpr Route kRoutes[] = {
    {&proto::kBindingLogin, &Economy::Login},
    {&proto::kCancellation, &Economy::Cancellation},
    {&proto::kReqInstallReferrer, &Economy::InstallReferrer},
    {&proto::kGetLuckyInfo, &Economy::LuckyItems},
    {&proto::kGetLuckyDrawReward, &Economy::LuckyReward, &WheelSpins},
    {&proto::kGetShopData, &Economy::ShopList},
    {&proto::kGetBuyGoods, &Economy::BuyGoods, &GoodsAdvertsWatched},
    {&proto::kGetTaskInfo, &Economy::TaskList},
    {&proto::kGetTaskReward, &Economy::TaskReward},
    {&proto::kStartGame, &Economy::StartGame},
    {&proto::kGetRewardByStar, &Economy::RewardByStar},
    {&proto::kGetDoubleReward, &Economy::DoubleReward},
    {&proto::kGetCheckIncreaseSteps, &Economy::CheckIncreaseSteps},
    {&proto::kGetIncreaseSteps, &Economy::IncreaseSteps, &StepsAdverts},
    {&proto::kUpdateLife, &Economy::Recovery},
    {&proto::kGetBoxCoolingTime, &Economy::BoxCoolingTime},
    {&proto::kGetBoxReward, &Economy::BoxReward},
    {&proto::kGetPropsNum, &Economy::PropsNum},
    {&proto::kGetBuyProp, &Economy::BuyProp},
    {&proto::kGetUseProp, &Economy::UseProp},
    {&proto::kGetActivationInfo, &Economy::ActivationInfo},
    {&proto::kGetWeb, &Economy::Web},
    {&proto::kGetWebBgf, &Economy::WebGift},
};

// Descriptors are compared by address: every caller holds one of protocol's own.
const Route* FindRoute(const proto::Endpoint& endpoint) {
  for (const Route& r : kRoutes) {
    if (r.endpoint == &endpoint) return &r;
  }
  return nullptr;
}

// The body member that names a request for good (Repeat::ByReference), as the key writes it:
// a text as it is, a number in decimal.
std::string Reference(const proto::Endpoint& endpoint, const Json& body) {
  const std::string_view name = endpoint.idempotency.keyMember;
  for (const proto::Member& m : endpoint.request) {
    if (m.name != name) continue;
    return m.type == proto::Type::Int ? std::to_string(IntMember(body, name)) : StringMember(body, name);
  }
  throw BodyError("The request has no member \"" + std::string(name) + "\".");
}

}  // namespace

Outcome Economy::Handle(const proto::Endpoint& endpoint, PlayerState& s, const Json& body, std::int64_t nowMs,
                        Rng& rng) const {
  const Route* route = FindRoute(endpoint);
  if (!route) return Outcome::Refusal(rules_.messages.unknownOperation);
  return (this->*route->run)(s, body, nowMs, rng);
}

std::optional<std::string> Economy::IdempotencyKey(const proto::Endpoint& endpoint, const PlayerState& s,
                                                   const Json& body, std::int64_t nowMs) const {
  const proto::Idempotency& rule = endpoint.idempotency;
  // Level starts, prop purchases and uses, diamond purchases and identity calls carry nothing
  // that tells a retry from a new request (two prop purchases in a row send the same vdoNum),
  // so they run again.
  if (rule.rule == proto::Repeat::RunsAgain) return std::nullopt;
  try {
    const std::int64_t today = EconomyDay(nowMs, rules_.dailyResetHourUtc);
    const bool sameDay = s.day >= today;  // the stored daily counters still count for today
    const std::string day = std::to_string(today);
    const std::string prefix = std::string(rule.keyPrefix) + ":";
    switch (rule.rule) {
      case proto::Repeat::RunsAgain:
        return std::nullopt;
      case proto::Repeat::ByReference:
        // Plays, chest openings and double-reward tickets are numbered for good: one key each.
        return prefix + Reference(endpoint, body);
      case proto::Repeat::CountedAdvert: {
        // The request carries the count the client saw. A count at or below ours may be a retry
        // of an answered request; a count above ours is a stale copy from an earlier day and
        // names nothing we answered, so it gets no key (a later request reaching that count
        // would otherwise be taken for a retry).
        const Route* route = FindRoute(endpoint);
        if (!route || !route->counter) return std::nullopt;
        const std::optional<AdvertCount> count = route->counter(rules_, s, body, sameDay, day);
        if (!count) return std::nullopt;
        const int seen = IntMember(body, rule.keyMember);
        if (seen < 0 || seen > count->ours) return std::nullopt;
        return prefix + count->scope + ":" + std::to_string(seen);
      }
      case proto::Repeat::DailyTask: {
        // One claim per task: a daily task's within its day, an achievement's for good.
        const TaskRule* t = FindTask(rules_, IntMember(body, rule.keyMember));
        if (!t) return std::nullopt;
        if (t->scope == kTaskDaily) return prefix + day + ":" + std::to_string(t->taskId);
        return prefix + "achievement:" + std::to_string(t->taskId);
      }
    }
    return std::nullopt;
  } catch (const BodyError&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace pqserver
