// The economy's core: construction, bringing a player's state up to date, the reply records
// several endpoints share, device authentication, and the route table that dispatches every
// endpoint and names its retries. The endpoints' own rules are in EconomyWheelAndShop.cpp and
// EconomyLevels.cpp; the helpers they share in EconomyHelpers.h.
#include "server/economy/Economy.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "protocol/Endpoints.h"
#include "server/economy/EconomyHelpers.h"

namespace pqserver {

using namespace economy_detail;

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
    // The day the counts run within: the counters' own day when the clock has gone back
    // behind it, so that a key never names a count of an earlier day.
    const std::string day = std::to_string(std::max(s.day, today));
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
