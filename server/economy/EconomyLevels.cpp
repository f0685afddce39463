// The economy's endpoints of playing: level start, finish, doubled reward and extra steps,
// lives recovery, the chest and props.
#include "server/economy/Economy.h"

#include <algorithm>
#include <string>

#include "protocol/Endpoints.h"
#include "server/economy/EconomyHelpers.h"

namespace pqserver {

using namespace economy_detail;

// ---- levels ---------------------------------------------------------------------------------

Outcome Economy::StartGame(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  // Guarded turns a thrown BodyError or JSON error into a refusal but does not roll anything back,
  // so the body is read and the checks are made before the first write to the player's state.
  return Guarded(nullptr, [&] {
    // The level played is the player's own level counter; the reported one is not trusted.
    IntMember(body, proto::Fields<proto::ReqStartGameData>::playLevel.member.name);
    if (s.lives < rules_.lives.levelCost) return Outcome::Refusal(rules_.messages.notEnoughLives);
    // From full (or above) the recovery interval starts now.
    if (s.lives >= rules_.lives.max) s.livesAtMs = nowMs;
    // The cost comes off after the test for full lives above, which needs the count before
    // payment. With 5 of 5 lives, the interval restarts now and the count then drops; an old start
    // time would make RecoverLives pay the time spent at full lives at once.
    s.lives -= rules_.lives.levelCost;
    // The counter goes up before it is stored, so the number kept in openPlays is the one sent
    // back as num below.
    ++s.playCounter;
    s.openPlays.push_back(s.playCounter);
    const auto keep = static_cast<std::size_t>(rules_.levels.maxOpenPlays);
    // Drops the oldest plays from the front. With a limit of 3, plays 5, 6, 7, 8 become 6, 7, 8,
    // and play 5 can no longer be rewarded.
    if (s.openPlays.size() > keep) s.openPlays.erase(s.openPlays.begin(), s.openPlays.end() - keep);
    // The advert count for extra steps belongs to the play just started, so IncreaseSteps grants
    // the full allowance again.
    s.stepsAdverts = 0;
    using D = proto::StartGameData;
    return Outcome::Success(
        OJson{{D::physicalStrengthInfo.name, LifeInfo(s, nowMs)}, {D::num.name, ClientNumber(s.playCounter)}});
  });
}

// Pays for a finished play. The request names it as "uid#n", and n must still be in openPlays;
// success empties that list, so sending the same finish again pays nothing more.
Outcome Economy::RewardByStar(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::ReqGameFinishData>;
  using D = proto::RewardByStarData;
  return Guarded(nullptr, [&] {
    // The value is dropped, but the member must still be a whole number within 32 bits or the
    // request is refused.
    IntMember(body, F::playLevel.member.name);
    const std::string num = StringMember(body, F::num.member.name);
    const int stars = IntMember(body, F::starNum.member.name);
    // This range is also the bound of the two reward tables indexed by stars below, so it must
    // hold before they are read.
    if (stars < 0 || stars > 3) throw BodyError("The number of stars must be from 0 to 3.");
    const auto play = ParseReference(num, s.uid);
    // An empty result has to be ruled out before it is dereferenced. For uid "u1", "u1#12" gives
    // 12, while "u2#12" and "u1#x" give nothing.
    if (!play || std::find(s.openPlays.begin(), s.openPlays.end(), *play) == s.openPlays.end())
      return Outcome::Refusal(rules_.messages.unknownPlay);
    const int gold = rules_.levels.goldByStars[stars];
    const int diamonds = rules_.levels.diamondsByStars[stars];
    AddCapped(s.goldNum, gold);
    AddCapped(s.diamondNum, diamonds);
    // A win moves the level counter on by one, whatever the number of stars, including 0.
    AddCapped(s.passLevel, 1);
    ++s.levelsToday;
    ++s.levelsTotal;
    // Winning the level closes every play of it: none of them can be rewarded again.
    s.openPlays.clear();
    // Leaves an offer for DoubleReward: the play number as its key and the gold paid as its base.
    // A later win overwrites an offer not yet taken, so just the latest win can be doubled.
    s.doubleSign = *play;
    s.doubleGold = gold;
    return Outcome::Success(OJson{{D::assetsVO.name, AssetsVO(s)},
                                  {D::reward.name, gold},
                                  {D::diamondNum.name, diamonds},
                                  {D::aSign.name, ClientNumber(*play)}});
  });
}

// Pays the rest of a multiplied reward for the latest win. It relies on doubleSign and doubleGold,
// which RewardByStar sets together and which are cleared together here.
Outcome Economy::DoubleReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::ReqGetDoubleRewardData>;
  using D = proto::DoubleRewardData;
  return Guarded(nullptr, [&] {
    IntMember(body, F::playLevel.member.name);
    const int sign = IntMember(body, F::aSign.member.name);
    // Zero stands for no offer and is tested by itself; otherwise a request with sign 0 would
    // match the cleared state.
    if (s.doubleSign == 0 || sign != s.doubleSign) return Outcome::Refusal(rules_.messages.noDoubleReward);
    const std::int64_t doubled = s.doubleGold * rules_.levels.doubleMultiplier;
    // The single reward was already paid by RewardByStar, so just the difference is added. With 50
    // gold and a multiplier of 3, doubled is 150 and 100 is added, while the reply shows 150.
    AddCapped(s.goldNum, doubled - s.doubleGold);
    // Clearing the offer makes a second request with the same sign fail the test above.
    s.doubleSign = 0;
    s.doubleGold = 0;
    // The doubling counts as a watched advert, in the day's count and in the total, which advert
    // tasks read through TaskProgress.
    ++s.advertsToday;
    ++s.advertsTotal;
    return Outcome::Success(OJson{{D::doubleReward.name, ClientNumber(doubled)}, {D::assetsVO.name, AssetsVO(s)}});
  });
}

Outcome Economy::CheckIncreaseSteps(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::CheckIncreaseStepsData;
  // Reports the same limit, price and count that IncreaseSteps checks, without asking for a play
  // in progress.
  return Outcome::Success(OJson{{D::maxNum.name, rules_.extraSteps.maxAdvertsPerLevel},
                                {D::stepsPrice.name, rules_.extraSteps.diamondPrice},
                                {D::currentNum.name, s.stepsAdverts}});
}

// Sells extra steps for diamonds (type 4) or for an advert (type 1). The server only takes the
// payment and counts it; the two ways answer with different members, the new balances or the
// advert count.
Outcome Economy::IncreaseSteps(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::ReqIncreaseSteps>;
  using D = proto::IncreaseStepsData;
  return Guarded(nullptr, [&] {
    const int type = IntMember(body, F::type.member.name);
    IntMember(body, F::vdoNum.member.name);
    if (type != 4 && type != 1) return Outcome::Refusal(rules_.messages.unknownPayment);
    // Any open play will do, since the request does not name one. After a win the list is empty,
    // so steps cannot be bought until the next start.
    if (s.openPlays.empty()) return Outcome::Refusal(rules_.messages.noLevelInProgress);
    if (type == 4) {
      if (s.diamondNum < rules_.extraSteps.diamondPrice) return Outcome::Refusal(rules_.messages.notEnoughDiamonds);
      // This path returns without touching stepsAdverts, so buying with diamonds uses up none of
      // the advert allowance.
      s.diamondNum -= rules_.extraSteps.diamondPrice;
      return Outcome::Success(OJson{{D::assetsVO.name, AssetsVO(s)}});
    }
    // Tested before counting: with a limit of 2, counts 0 and 1 pass and 2 is refused.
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
  // A chest that was never opened has no cooling time to wait for, so the first one is ready at
  // once.
  if (s.chestOpenCount == 0 && s.chestOpenedAtMs == 0) return 0;
  // The LL factor makes the product 64 bits wide. For 600 seconds the cooling is 600000 ms, and
  // 200000 ms after opening 400000 remain.
  const std::int64_t cooling = rules.chest.coolingSeconds * 1000LL;
  // Never more than one whole cooling time, even when the clock stepped back.
  return std::clamp<std::int64_t>(s.chestOpenedAtMs + cooling - nowMs, 0, cooling);
}

}  // namespace

Outcome Economy::BoxCoolingTime(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::BoxCoolingTimeData;
  // The open count is sent along because BoxReward expects it back as the number in its chest
  // reference.
  return Outcome::Success(OJson{{D::remainTime.name, std::to_string(ChestRemainingMs(s, rules_, nowMs))},
                                {D::openNum.name, ClientNumber(s.chestOpenCount)}});
}

// Opens the chest once per reference. The number in "uid#n" must equal the current open count, so
// it works as a version of the chest state.
Outcome Economy::BoxReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::BoxRewardData;
  return Guarded(nullptr, [&] {
    const auto count =
        ParseReference(StringMember(body, proto::Fields<proto::ReqGetBoxReward>::num.member.name), s.uid);
    // With a count of 7, "uid#7" is accepted and the count becomes 8; a repeat of "uid#7" is then
    // stale, even when the cooling time is over.
    if (!count || *count != s.chestOpenCount) return Outcome::Refusal(rules_.messages.chestStale);
    if (ChestRemainingMs(s, rules_, nowMs) > 0) return Outcome::Refusal(rules_.messages.chestCooling);
    // The draw comes after both refusals, so a refused request does not advance the random
    // sequence. With weights 1 and 3, a remainder of 0 picks the first reward and 1 to 3 the
    // second.
    const int gold = rules_.chest.rewards[DrawByWeight(rules_.chest.rewards, rng)].gold;
    AddCapped(s.goldNum, gold);
    // The count and the time change together and before the reply is built, so the reply carries
    // the next valid chest number and a whole cooling time.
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

// Looks up with find, so that asking about a prop the player never had adds no entry to the map.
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
  // Goes by the rules, not by the player's map: a prop never held is listed with 0, and a held one
  // that the rules no longer name is left out.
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
    // An unknown prop is refused before any payment is taken and before the map access below could
    // create an entry for it.
    if (!KnownProp(rules_, propId)) return Outcome::Refusal(rules_.messages.unknownProp);
    if (type == 4) {
      if (s.diamondNum < rules_.props.diamondPrice) return Outcome::Refusal(rules_.messages.notEnoughDiamonds);
      s.diamondNum -= rules_.props.diamondPrice;
    } else if (type == 1) {
      // One counter serves all props, so adverts watched for one prop use up the day's allowance
      // for the others too.
      if (s.propAdvertsToday >= rules_.props.advertDailyLimit) return Outcome::Refusal(rules_.messages.propAdvertLimit);
      ++s.propAdvertsToday;
      ++s.advertsToday;
      ++s.advertsTotal;
    } else {
      return Outcome::Refusal(rules_.messages.unknownPayment);
    }
    // The map creates a missing entry with 0, and the reference lets AddCapped change the stored
    // count itself.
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
    // Guarantees a count of at least 1, so the decrement below finds an existing entry and cannot
    // go below 0.
    if (PropCount(s, propId) < 1) return Outcome::Refusal(rules_.messages.noProp);
    const int left = --s.props[propId];
    // The reply is a list, though it holds just the prop that was used with what is left of it.
    OJson list = OJson::array();
    list.push_back(PropRecord(propId, left));
    return Outcome::Success(OJson{{proto::UsePropData::userPropVO.name, list}});
  });
}

}  // namespace pqserver
