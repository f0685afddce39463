// The economy's endpoints outside a level: identity (login, cancellation, install referrer),
// the wheel, the shop, tasks and the gift card with its web page.
#include "server/economy/Economy.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/Endpoints.h"
#include "server/economy/EconomyHelpers.h"

namespace pqserver {

using namespace economy_detail;

// ---- identity -------------------------------------------------------------------------------

Outcome Economy::Login(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using F = proto::Fields<proto::RepLoginBodyInfo>;
  return Guarded(nullptr, [&] {
    // All members are read before the first assignment, so a faulty body leaves the earlier
    // account data as it was.
    const std::string account = StringMember(body, F::account.member.name);
    // StringMember accepts an empty text, so it is ruled out here; Guarded turns the error into a
    // refusal with this message.
    if (account.empty()) throw BodyError("The request member \"account\" must not be empty.");
    const int accountType = IntMember(body, F::accountType.member.name);
    const std::string name = OptionalString(body, F::name.member.name);
    const std::string avatar = OptionalString(body, F::avatar.member.name);
    const std::string mail = OptionalString(body, F::mail.member.name);
    s.account = account;
    s.accountType = accountType;
    s.accountBound = true;
    // The bound status is what GiftConditionsMet looks at when the gift card requires a login.
    s.status = kStatusBound;
    // A missing or empty name keeps the present user name, whereas avatar and mail below are
    // overwritten even with an empty text.
    if (!name.empty()) s.userName = name;
    s.avatar = avatar;
    s.mail = mail;
    return Outcome::Success(OJson{{proto::BindingLoginData::userInfo.name, UserInfo(s, "")}});
  });
}

// Decides whether a cancellation is allowed and answers with an empty object; the player's record
// is not cleared in this method.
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
    // The first non-empty referrer stays. Later calls still succeed but do not replace it, and an
    // empty one leaves the place open for the next.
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
  // The items go out in the order of the rules. That order matters, because LuckyReward treats the
  // last item as the lives prize.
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
  // Built before the spin, so it holds the count without it. Each refusal from here on carries it
  // as data, including those Guarded makes from a faulty body.
  const OJson refusalData = {{D::todayNum.name, s.spinsToday}};
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended, refusalData);
  return Guarded(refusalData, [&] {
    // Only names the spin for retries; the count is ours.
    IntMember(body, proto::Fields<proto::RspLuckyDrawStart>::frequency.member.name);
    // The limit is tested before the draw, so a refused spin neither counts nor advances the
    // random sequence.
    if (s.spinsToday >= rules_.wheel.dailyLimit) return Outcome::Refusal(rules_.messages.wheelLimit, refusalData);
    const std::size_t index = DrawByWeight(rules_.wheel.items, rng);
    // A reference into the rules, which this method does not change, so it stays valid until the
    // reply is built.
    const WheelItem& prize = rules_.wheel.items[index];
    ++s.spinsToday;
    ++s.spinsTotal;
    // A spin also counts as a watched advert, so it moves advert tasks forward as well as spin
    // tasks.
    ++s.advertsToday;
    ++s.advertsTotal;
    OJson data;
    data[D::itemId.name] = prize.itemId;
    data[D::todayNum.name] = s.spinsToday;
    // The position decides, not the item's type: the last item pays lives. With 8 items that is
    // index 7. Reordering the wheel in the rules therefore changes which prize is paid as lives.
    if (index + 1 == rules_.wheel.items.size()) {
      // AddCapped limits the number to 32 bits, not to the lives cap, so a prize can lift lives
      // above it; RecoverLives keeps such a surplus.
      AddCapped(s.lives, prize.number);
      data[D::physicalStrengthInfo.name] = LifeInfo(s, nowMs);
    } else {
      // The conditional yields the balance itself, not a copy, so the prize lands in the player's
      // state. A type other than diamond is paid as gold.
      AddCapped(prize.type == kWheelDiamond ? s.diamondNum : s.goldNum, prize.number);
      data[D::rewardNum.name] = prize.number;
      data[D::assetsVO.name] = AssetsVO(s);
    }
    return Outcome::Success(std::move(data));
  });
}

// ---- shop -----------------------------------------------------------------------------------

namespace {

// The shop list a good is shown in; the rules allow these four lists only.
std::string_view ListOf(const GoodsRule& g) {
  if (g.list == "gold") return proto::ShopData::goldList.name;
  if (g.list == "physical") return proto::ShopData::physicalList.name;
  if (g.list == "diamond") return proto::ShopData::diamondList.name;
  // What is left after the three tests is the advert list, so a new list name needs its own branch
  // here and its own array in ShopList.
  return proto::ShopData::adList.name;
}

}  // namespace

Outcome Economy::ShopList(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::ShopData;
  using G = proto::Goods;
  // All four arrays are created up front, so a list without goods reaches the client as an empty
  // array and not as a missing member.
  OJson lists = {{D::goldList.name, OJson::array()},
                 {D::physicalList.name, OJson::array()},
                 {D::diamondList.name, OJson::array()},
                 {D::adList.name, OJson::array()}};
  for (const GoodsRule& g : rules_.goods) {
    // The payment decides what the price and count members mean. An advert good with a limit of 5
    // and 2 adverts watched today shows price "5" and count 2; a diamond good shows its price and
    // count 0.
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

// Sells one good for adverts or diamonds. Each refusal comes before the first change, and the
// payment method and the kind of good are handled separately, so a new kind needs care in both the
// checks and the crediting.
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
    // The advert limit is per good and is only checked here; the count goes up further down, with
    // no refusal in between.
    if (g->payment == kPayByAdvert) {
      if (GoodsAdverts(s, goodsId) >= g->dailyLimit) return Outcome::Refusal(rules_.messages.goodsLimit);
    } else {
      // Full lives block a purchase with diamonds before they are charged. Goods paid by advert do
      // not pass this test and can add lives at the cap.
      if (lives && s.lives >= rules_.lives.max) return Outcome::Refusal(rules_.messages.livesFull);
      if (s.diamondNum < g->diamondPrice) return Outcome::Refusal(rules_.messages.notEnoughDiamonds);
      s.diamondNum -= g->diamondPrice;
    }
    if (lives) {
      // The whole pack is credited even past the cap: with 4 of 5 lives, a pack of 5 gives 9.
      AddCapped(s.lives, g->goodsNum);
    } else {
      AddCapped(g->goodsType == kGoodsDiamond ? s.diamondNum : s.goldNum, g->goodsNum);
    }
    OJson data;
    // Read after both the charge and the credit, so the client gets the final balances.
    data[D::assetsVO.name] = AssetsVO(s);
    if (lives) data[D::physicalStrengthInfo.name] = LifeInfo(s, nowMs);
    if (g->payment == kPayByAdvert) {
      // A good without an entry starts at 0 in the map, so its first advert of the day reports 1.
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

// Maps a task to the counter it measures. Daily tasks read the day's counters and other scopes the
// lifetime ones, except for the level reached, which has a single value.
std::int64_t TaskProgress(const TaskRule& t, const PlayerState& s) {
  const bool daily = t.scope == kTaskDaily;
  switch (t.type) {
    case kTaskLevelsPassed:
      return daily ? s.levelsToday : s.levelsTotal;
    case kTaskLevelReached:
      // The count is one less than the level counter: 8 gives 7 levels. The lower bound keeps a
      // counter of 0 from giving -1.
      return std::max(0, s.passLevel - 1);
    case kTaskSpins:
      return daily ? s.spinsToday : s.spinsTotal;
    case kTaskAdverts:
      return daily ? s.advertsToday : s.advertsTotal;
    default:
      // An unknown type makes no progress, so a task with a condition above 0 cannot be claimed.
      return 0;
  }
}

bool TaskClaimed(const TaskRule& t, const PlayerState& s) {
  // Daily and lasting claims are kept in separate sets, so the same id claimed in one scope does
  // not block it in the other. TaskReward must insert by the same rule.
  const std::set<int>& claimed = t.scope == kTaskDaily ? s.claimedDayTasks : s.claimedAchievements;
  return claimed.count(t.taskId) != 0;
}

}  // namespace

Outcome Economy::TaskList(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  using D = proto::TaskInfoData;
  using T = proto::Task;
  Refresh(s, nowMs);
  // Created before the suspension test because the refusal also has to carry both lists, empty as
  // they are at that point.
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
    // A finished task that is not yet claimed stays in the list with its progress, so the client
    // can offer the reward.
    lists[t.scope == kTaskDaily ? D::dayTasks.name : D::achievementTasks.name].push_back(std::move(record));
  }
  return Outcome::Success(std::move(lists));
}

// Pays a task once. It uses the same TaskClaimed and TaskProgress as TaskList, so what the list
// shows and what can be claimed agree.
Outcome Economy::TaskReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  return Guarded(nullptr, [&] {
    const TaskRule* t = FindTask(rules_, IntMember(body, proto::Fields<proto::ReqGetTaskReward>::aTaskId.member.name));
    if (!t) return Outcome::Refusal(rules_.messages.unknownTask);
    if (TaskClaimed(*t, s)) return Outcome::Refusal(rules_.messages.taskClaimed);
    // Reaching the condition is enough: with a condition of 3, progress 2 is refused and 3 is
    // paid.
    if (TaskProgress(*t, s) < t->condition) return Outcome::Refusal(rules_.messages.taskNotDone);
    (t->scope == kTaskDaily ? s.claimedDayTasks : s.claimedAchievements).insert(t->taskId);
    AddCapped(s.goldNum, t->rewardGold);
    return Outcome::Success(OJson{{proto::TaskRewardData::assetsVO.name, AssetsVO(s)}});
  });
}

// ---- gift card ------------------------------------------------------------------------------

namespace {

// The login is asked for only when the rules require it. Spins are counted over the player's
// lifetime, so they need not be made in one day.
bool GiftConditionsMet(const Rules& rules, const PlayerState& s) {
  const bool login = !rules.gift.loginRequired || s.status == kStatusBound;
  return login && s.spinsTotal >= rules.gift.requiredSpins;
}

}  // namespace

Outcome Economy::ActivationInfo(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  // The refusal carries an empty object as data here, where most of these endpoints send null.
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended, OJson::object());
  using D = proto::ActivationInfoData;
  // Shows both gift conditions next to the player's present standing, the same values
  // GiftConditionsMet compares.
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
    // The conditions are tested just until the activation is recorded. After that the page stays
    // available, even if the rules later ask for more spins.
    if (!GiftConditionsMet(rules_, s)) return Outcome::Refusal(rules_.messages.giftNotMet);
    s.isActivation = true;
  }
  std::string url = ReplaceAll(rules_.gift.pageUrl, "{base}", rules_.publicBaseUrl);
  // The uid is filled in last, so a placeholder inside the uid would not be expanded by the base
  // address step.
  url = ReplaceAll(std::move(url), "{uid}", s.uid);
  return Outcome::Success(OJson{{proto::WebData::webUrl.name, url}});
}

Outcome Economy::WebGift(PlayerState& s, const Json&, std::int64_t nowMs, Rng&) const {
  Refresh(s, nowMs);
  if (s.status == kStatusSuspended) return Outcome::Refusal(rules_.messages.suspended);
  using D = proto::WebGiftData;
  using G = proto::WebGift;
  // A disabled gift card is a successful answer with null here, whereas Web refuses the request
  // for its page.
  if (!rules_.gift.enabled) return Outcome::Success(OJson{{D::webGift.name, nullptr}});
  return Outcome::Success(OJson{{D::webGift.name,
                                 {{G::isActivation.name, s.isActivation ? "true" : "false"},
                                  {G::imgUrl.name, ReplaceAll(rules_.gift.imageUrl, "{base}", rules_.publicBaseUrl)},
                                  {G::webViewType.name, rules_.gift.webViewType}}}});
}

}  // namespace pqserver
