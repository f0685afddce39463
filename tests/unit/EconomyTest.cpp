// The economy's endpoints against the reply members the client reads: what each operation
// pays and takes, its limits and daily resets, refusals, and the keys by which retries are
// recognised.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "protocol/Endpoints.h"
#include "server/economy/Economy.h"
#include "tests/unit/ProtocolCheck.h"

namespace {

namespace protocol = pq::protocol;
using pqserver::Economy;
using pqserver::Outcome;
using pqserver::PlayerState;
using pqserver::Rules;
using Json = nlohmann::json;

// Drives the economy the way the server would: a request for an endpoint goes through Call into
// Economy::Handle, which changes the player in place and returns an Outcome with a flag, a message
// and reply data. Time is an argument, so tests move the clock by passing a later moment, and the
// fixed start is noon. Several tests also ask for IdempotencyKey before and after a request,
// because the key must stay equal for a retry although the first request has changed the player.
// Derived fixtures swap in other rules where a limit or the reset hour matters.
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kMidnight = 1'710'028'800'000;  // 2024-03-10 00:00 UTC
// Noon is clear of the day's edge, so adding 24 hours gives the next economy day and small offsets
// stay within the current one.
constexpr std::int64_t kNow = kMidnight + 12 * kHour;

// Each test gets a fresh economy and a new guest with uid 1001, 30 lives, 200 coins and 30
// diamonds. The expected balances below are worked out from these amounts.
class EconomyTest : public ::testing::Test {
 protected:
  explicit EconomyTest(Rules rules = Rules::Defaults()) : economy(std::move(rules)) {
    player = economy.NewGuest("1001", kNow);
  }

  // The player is handed over by reference, so successive calls build on each other. With the
  // default time no lives recover between them, which keeps life counts exact.
  Outcome Call(const protocol::Endpoint& endpoint, const Json& body = nullptr, std::int64_t at = kNow) {
    return economy.Handle(endpoint, player, body, at, rng);
  }

  // Starts and wins one level; returns the finish reply.
  Outcome PlayAndWin(int stars, std::int64_t at = kNow) {
    // The start must come first: its reply holds the play number from which the finish report is
    // built, as uid, "#" and number, for example "1001#1".
    Outcome start = Call(protocol::kStartGame, {{"playLevel", player.passLevel}}, at);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns an Outcome.
    EXPECT_TRUE(start.ok) << start.message;
    return Call(protocol::kGetRewardByStar,
                {{"playLevel", player.passLevel},
                 {"num", "1001#" + std::to_string(start.data["num"].get<int>())},
                 {"starNum", stars}},
                at);
  }

  Outcome Spin(std::int64_t at = kNow) {
    // Sends the current spin count, as a client in step with the server would, so each call is a
    // new spin and not a repeat.
    return Call(protocol::kGetLuckyDrawReward, {{"frequency", player.spinsToday}}, at);
  }

  Economy economy;
  PlayerState player;
  // The fixed seed gives each test the same sequence of draws on each run, so the statistical
  // checks do not fail at random.
  std::mt19937_64 rng{20240310};
};

// ---- player state and identity --------------------------------------------------------------

TEST_F(EconomyTest, AuthenticationCarriesTheTwelveUserMembersAndTheLifeRecord) {
  const Outcome auth = economy.AuthDevice(player, "tok", kNow);
  ASSERT_TRUE(auth.ok);
  EXPECT_EQ(auth.data["token"], "tok");
  // DataProblems compares the reply with the endpoint's declared data and returns an empty text
  // when it finds nothing to report.
  EXPECT_EQ(pqtest::DataProblems(auth.data, protocol::kAuthDevice.data), "");
  const auto& u = auth.data["userInfo"];
  EXPECT_EQ(u.size(), protocol::UserInfo::members.size()) << "all twelve, and nothing else";
  EXPECT_EQ(u["uid"], "1001");
  EXPECT_EQ(u["token"], "tok");
  EXPECT_EQ(u["status"], 0);
  EXPECT_TRUE(u["isActivation"].is_boolean());
  EXPECT_TRUE(u["isNoAd"].is_boolean());
  EXPECT_EQ(u["goldNum"], 200);
  EXPECT_EQ(u["passLevel"], 1);
  const auto& life = auth.data["appInfo"]["physicalStrengthInfo"];
  EXPECT_EQ(life["currentNum"], 30);
  // With lives at the cap there is nothing to recover, and the countdown is zero instead of a full
  // interval.
  EXPECT_EQ(life["nextRecoveryCountDown"], 0);
  EXPECT_EQ(life["lessPhysical"], 5);
  EXPECT_EQ(auth.data["appInfo"]["propPrice"], 15);
}

TEST_F(EconomyTest, LoginBindsTheAccountAndSuspensionKeepsIt) {
  const Outcome login = Call(protocol::kBindingLogin, {{"device", "d"},
                                                       {"account", "g-42"},
                                                       {"accountType", 2},
                                                       {"avatar", "http://pic"},
                                                       {"name", "Ann"},
                                                       {"mail", nullptr},
                                                       {"idToken", "x"}});
  ASSERT_TRUE(login.ok) << login.message;
  EXPECT_EQ(login.data["userInfo"]["status"], 1);
  EXPECT_EQ(login.data["userInfo"]["userName"], "Ann");
  EXPECT_EQ(login.data["userInfo"]["avatar"], "http://pic");
  // Login receives no session token through Handle, so its reply carries a null one, unlike
  // AuthDevice and UserInfo, which are given the token as an argument.
  EXPECT_TRUE(login.data["userInfo"]["token"].is_null());

  // Suspension shows as status 2 on top of the login. Lifting it must bring back 1, the status of
  // a bound account, and not 0, the status of a guest.
  Economy::SetSuspended(player, true);
  EXPECT_EQ(economy.UserInfo(player, "t")["status"], 2);
  EXPECT_TRUE(economy.AuthDevice(player, "t", kNow).ok);  // the client stops by itself
  Economy::SetSuspended(player, false);
  EXPECT_EQ(player.status, 1);
}

TEST_F(EconomyTest, StateSurvivesJsonAndMissingMembersTakeDefaults) {
  // A win and a spin first move counters and balances away from their starting values, so a member
  // lost in the round trip would not be hidden by its default.
  ASSERT_TRUE(PlayAndWin(2).ok);
  ASSERT_TRUE(Spin().ok);
  Json stored = player;
  const PlayerState back = stored.get<PlayerState>();
  // The comparison is made on the JSON form, so it covers each member that is written out.
  EXPECT_EQ(Json(back), stored);
  EXPECT_EQ(back.props.at(10001), 1);

  const PlayerState partial = Json{{"uid", "7"}, {"goldNum", 5}}.get<PlayerState>();
  EXPECT_EQ(partial.uid, "7");
  EXPECT_EQ(partial.goldNum, 5);
  EXPECT_EQ(partial.passLevel, 1);
  EXPECT_TRUE(partial.props.empty());
  // A missing member takes its default, but one of the wrong type throws. Silently replacing a
  // damaged balance with the default would lose the player's coins.
  const Json corrupt = {{"goldNum", "lots"}};
  EXPECT_THROW((void)corrupt.get<PlayerState>(), Json::exception);
}

// ---- lives and levels -----------------------------------------------------------------------

TEST_F(EconomyTest, LevelStartTakesItsCostAndRecoveryRunsFromThen) {
  const Outcome start = Call(protocol::kStartGame, {{"playLevel", 1}});
  ASSERT_TRUE(start.ok);
  EXPECT_EQ(start.data["num"], 1);
  // The start costs 5 of the 30 lives. This drops the player below the cap, so a full six-minute
  // interval begins at that moment.
  EXPECT_EQ(start.data["physicalStrengthInfo"]["currentNum"], 25);
  EXPECT_EQ(start.data["physicalStrengthInfo"]["nextRecoveryCountDown"], 360'000);

  // Two and a half intervals later: two lives back, half an interval to the third.
  const Outcome later = Call(protocol::kUpdateLife, nullptr, kNow + 900'000);
  // 900,000 ms hold two whole intervals of 360,000, so 25 becomes 27. The third ends at 1,080,000,
  // which leaves 180,000.
  EXPECT_EQ(later.data["physicalStrengthInfo"]["currentNum"], 27);
  EXPECT_EQ(later.data["physicalStrengthInfo"]["nextRecoveryCountDown"], 180'000);
}

TEST_F(EconomyTest, LevelStartWithTooFewLivesIsRefusedAndTakesNothing) {
  player.lives = 4;
  // Recovery is counted from livesAtMs. Setting it to the time of the call keeps the four lives at
  // four; an older stamp could let a fifth recover and the start succeed.
  player.livesAtMs = kNow;
  const Outcome start = Call(protocol::kStartGame, {{"playLevel", 1}});
  EXPECT_FALSE(start.ok);
  EXPECT_EQ(start.message, economy.rules().messages.notEnoughLives);
  EXPECT_EQ(player.lives, 4);
  // A refused start must not use up a play number either, or the numbering of later plays would
  // shift.
  EXPECT_EQ(player.playCounter, 0);
  // Exactly the cost is enough, and it may take the player down to zero.
  player.lives = 5;
  EXPECT_TRUE(Call(protocol::kStartGame, {{"playLevel", 1}}).ok);
  EXPECT_EQ(player.lives, 0);
}

TEST_F(EconomyTest, FinishPaysByStarsAndAdvancesTheLevel) {
  struct Case {
    int stars, gold, diamonds;
  };
  // Zero stars is still a win: it pays 10 coins and advances the level. The table index is the
  // star count, as in the rules' list of four entries.
  const Case cases[] = {{0, 10, 0}, {1, 20, 0}, {2, 35, 1}, {3, 50, 2}};
  for (const auto& c : cases) {
    // Balances are noted before the play, since the four cases run on the same player and the
    // totals add up.
    const std::int64_t gold = player.goldNum, diamonds = player.diamondNum;
    const int level = player.passLevel;
    const Outcome finish = PlayAndWin(c.stars);
    ASSERT_TRUE(finish.ok) << finish.message;
    EXPECT_EQ(finish.data["reward"], c.gold);
    EXPECT_EQ(finish.data["diamondNum"], c.diamonds);
    EXPECT_EQ(finish.data["assetsVO"]["goldNum"], gold + c.gold);  // totals, not differences
    EXPECT_EQ(finish.data["assetsVO"]["diamondNum"], diamonds + c.diamonds);
    EXPECT_EQ(player.passLevel, level + 1);
    // aSign repeats the play number and serves as the ticket for doubling this level's reward.
    EXPECT_EQ(finish.data["aSign"], player.playCounter);
    // Refilling the lives keeps the cost of each start from carrying over into the next case.
    player.lives = 30;
  }
}

TEST_F(EconomyTest, AFinishIsPaidOnceAndItsRetryHasTheSameKey) {
  const Outcome start = Call(protocol::kStartGame, {{"playLevel", 1}});
  const Json report = {{"playLevel", 1}, {"num", "1001#1"}, {"starNum", 3}};
  // The key is taken before the report is handled, as the server must do to look for a stored
  // reply, and then compared with the one computed afterwards.
  const auto key = economy.IdempotencyKey(protocol::kGetRewardByStar, player, report, kNow);
  ASSERT_TRUE(key);
  ASSERT_TRUE(Call(protocol::kGetRewardByStar, report).ok);
  const std::int64_t gold = player.goldNum;

  // The retry is recognised by the same key after the state moved on ...
  EXPECT_EQ(economy.IdempotencyKey(protocol::kGetRewardByStar, player, report, kNow), key);
  // ... and, should it reach the economy anyway, it pays nothing.
  const Outcome again = Call(protocol::kGetRewardByStar, report);
  // Paying closes the play, so the same reference no longer matches an open one and is refused as
  // unknown.
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.message, economy.rules().messages.unknownPlay);
  EXPECT_EQ(player.goldNum, gold);

  // The next play is a new report with a new key.
  ASSERT_TRUE(Call(protocol::kStartGame, {{"playLevel", 2}}).ok);
  const Json next = {{"playLevel", 2}, {"num", "1001#2"}, {"starNum", 3}};
  EXPECT_NE(economy.IdempotencyKey(protocol::kGetRewardByStar, player, next, kNow), key);
  EXPECT_TRUE(Call(protocol::kGetRewardByStar, next).ok);
}

TEST_F(EconomyTest, FinishRefusesPlaysItDidNotHandOut) {
  ASSERT_TRUE(Call(protocol::kStartGame, {{"playLevel", 1}}).ok);
  // The open play is "1001#1". The refused references are, in order, a number not yet given out,
  // another player's uid, an empty number, a number that is not one, and a uid that is only the
  // beginning of the right one.
  const char* refs[] = {"1001#2", "1002#1", "1001#", "1001#x", "1#1"};
  for (const char* ref : refs) {
    const Outcome o = Call(protocol::kGetRewardByStar, {{"playLevel", 1}, {"num", ref}, {"starNum", 1}});
    EXPECT_FALSE(o.ok) << ref;
  }
  // Stars run from 0 to 3. The reference is right here, so the star count alone causes the
  // refusal, and the play stays open for the winning report below.
  EXPECT_FALSE(Call(protocol::kGetRewardByStar, {{"playLevel", 1}, {"num", "1001#1"}, {"starNum", 4}}).ok);
  EXPECT_EQ(player.passLevel, 1);
  // A lost play replayed without a new start is still the open play and can be won.
  EXPECT_TRUE(Call(protocol::kGetRewardByStar, {{"playLevel", 1}, {"num", "1001#1"}, {"starNum", 1}}).ok);
}

TEST_F(EconomyTest, DoubleRewardPaysOncePerTicket) {
  const Outcome finish = PlayAndWin(3);
  const int sign = finish.data["aSign"];
  // Read after the finish, so it already includes the level's 50 coins.
  const std::int64_t gold = player.goldNum;
  const Json claim = {{"playLevel", 1}, {"aSign", sign}};

  // A wrong ticket must not use up the right one: the real claim after it still pays.
  EXPECT_FALSE(Call(protocol::kGetDoubleReward, {{"playLevel", 1}, {"aSign", sign + 1}}).ok);
  const Outcome doubled = Call(protocol::kGetDoubleReward, claim);
  ASSERT_TRUE(doubled.ok) << doubled.message;
  // The reply shows the doubled total of 100, but the balance rises by only 50, because the first
  // 50 were paid at the finish.
  EXPECT_EQ(doubled.data["doubleReward"], 100);  // the level's 50 coins, doubled
  EXPECT_EQ(doubled.data["assetsVO"]["goldNum"], gold + 50);
  // The key is the same once the ticket is spent, so a retry can still be matched to its stored
  // reply.
  EXPECT_EQ(economy.IdempotencyKey(protocol::kGetDoubleReward, player, claim, kNow), "double:" + std::to_string(sign));

  const Outcome again = Call(protocol::kGetDoubleReward, claim);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(player.goldNum, gold + 50);
}

TEST_F(EconomyTest, ExtraStepsByAdvertUpToTheLimitAndByDiamonds) {
  EXPECT_FALSE(Call(protocol::kGetIncreaseSteps, {{"type", 1}, {"vdoNum", 0}}).ok) << "no level is being played";
  ASSERT_TRUE(Call(protocol::kStartGame, {{"playLevel", 1}}).ok);
  const Outcome offer = Call(protocol::kGetCheckIncreaseSteps);
  // ordered_json compares members in sequence, so this checks the order of the reply as well as
  // its contents.
  EXPECT_EQ(offer.data, (nlohmann::ordered_json{{"maxNum", 3}, {"stepsPrice", 10}, {"currentNum", 0}}));

  for (int i = 1; i <= 3; ++i) {
    // The request carries the count before this advert and the reply the count after it: 0 gives
    // 1, 1 gives 2, 2 gives 3.
    const Outcome o = Call(protocol::kGetIncreaseSteps, {{"type", 1}, {"vdoNum", i - 1}});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.data, (nlohmann::ordered_json{{"vdoNum", i}}));
  }
  EXPECT_FALSE(Call(protocol::kGetIncreaseSteps, {{"type", 1}, {"vdoNum", 3}}).ok);

  // Type 4 pays with diamonds and is not held back by the used-up advert limit. The price is 10,
  // so 30 diamonds become 20.
  const Outcome paid = Call(protocol::kGetIncreaseSteps, {{"type", 4}, {"vdoNum", 3}});
  ASSERT_TRUE(paid.ok);
  EXPECT_EQ(paid.data["assetsVO"]["diamondNum"], 20);
  // Nine is one below the price, the closest balance that must be refused.
  player.diamondNum = 9;
  EXPECT_EQ(Call(protocol::kGetIncreaseSteps, {{"type", 4}, {"vdoNum", 3}}).message,
            economy.rules().messages.notEnoughDiamonds);
  // Only types 1 and 4 have been accepted above; type 2 is refused, not treated as one of them.
  EXPECT_FALSE(Call(protocol::kGetIncreaseSteps, {{"type", 2}, {"vdoNum", 3}}).ok);

  // A new level start gives a new set of advert continuations.
  ASSERT_TRUE(Call(protocol::kStartGame, {{"playLevel", 1}}).ok);
  EXPECT_EQ(Call(protocol::kGetCheckIncreaseSteps).data["currentNum"], 0);
}

// ---- wheel ----------------------------------------------------------------------------------

TEST_F(EconomyTest, WheelListHasEightItemsWithTheLivesPrizeLast) {
  const Outcome list = Call(protocol::kGetLuckyInfo);
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(list.data["maxCount"], 10);
  EXPECT_EQ(list.data["num"], 0);
  // ASSERT, because the next lines index into the list and must not run if it is shorter.
  ASSERT_EQ(list.data["items"].size(), 8u);
  EXPECT_EQ(list.data["items"][7]["type"], 4);
  EXPECT_EQ(list.data["items"][0]["icon"], "http://127.0.0.1:8080/icons/gold.png");
}

// Rules whose wheel has no daily limit worth speaking of, for drawing many times.
Rules ManySpins() {
  Rules r = Rules::Defaults();
  r.wheel.dailyLimit = 1'000'000;
  return r;
}

class EconomyWheelTest : public EconomyTest {
 protected:
  // The larger limit has to be in the rules before the economy is built, hence the hand-over
  // through the base constructor.
  EconomyWheelTest() : EconomyTest(ManySpins()) {}
};

TEST_F(EconomyWheelTest, PrizesAreDrawnByWeight) {
  const int draws = 20'000;
  std::map<int, int> seen;
  for (int i = 0; i < draws; ++i) {
    const Outcome o = Spin();
    ASSERT_TRUE(o.ok);
    ++seen[o.data["itemId"].get<int>()];
  }
  // Weights are relative, so an item's chance is its weight over the sum. With a weight of 1 in a
  // sum of 4, 20,000 draws should give about 5,000.
  int total = 0;
  for (const auto& it : economy.rules().wheel.items) total += it.weight;
  for (const auto& it : economy.rules().wheel.items) {
    const double expected = static_cast<double>(draws) * it.weight / total;
    // Within five standard deviations of the binomial count.
    const double sd = std::sqrt(expected * (1.0 - static_cast<double>(it.weight) / total));
    // Indexing the map gives zero for an item that was never drawn, so a missing prize fails here
    // instead of being skipped. The extra 1 leaves room for rounding when the expected count is
    // tiny.
    EXPECT_NEAR(seen[it.itemId], expected, 5 * sd + 1) << "item " << it.itemId;
  }
}

TEST_F(EconomyWheelTest, LivesPrizeGivesLivesAndOtherPrizesGiveCurrency) {
  player.lives = 10;
  bool sawLives = false, sawCoins = false, sawDiamonds = false;
  // Stops once each kind of prize has been seen. The bound of 200 turns a prize that never comes
  // into a failure instead of an endless loop.
  for (int i = 0; i < 200 && !(sawLives && sawCoins && sawDiamonds); ++i) {
    const int lives = player.lives;
    const std::int64_t gold = player.goldNum, diamonds = player.diamondNum;
    const Outcome o = Spin();
    ASSERT_TRUE(o.ok);
    const int id = o.data["itemId"];
    // Uses the id as a list position, which holds only while the default wheel numbers its items
    // from 0 in order.
    const auto& item = economy.rules().wheel.items[id];
    EXPECT_EQ(o.data["todayNum"], player.spinsToday);
    if (item.type == 4) {
      sawLives = true;
      // The prize is added to the count from just before the spin. All spins happen at the same
      // moment, so none of the increase is recovery.
      EXPECT_EQ(o.data["physicalStrengthInfo"]["currentNum"], lives + 5);
      EXPECT_FALSE(o.data.contains("assetsVO"));
    } else {
      EXPECT_EQ(o.data["rewardNum"], item.number);
      const bool coins = item.type == 1;
      (coins ? sawCoins : sawDiamonds) = true;
      // Both balances are checked for each currency prize, so paying into the wrong one, or into
      // both, fails.
      EXPECT_EQ(o.data["assetsVO"]["goldNum"], gold + (coins ? item.number : 0));
      EXPECT_EQ(o.data["assetsVO"]["diamondNum"], diamonds + (coins ? 0 : item.number));
      EXPECT_FALSE(o.data.contains("physicalStrengthInfo"));
    }
  }
  EXPECT_TRUE(sawLives && sawCoins && sawDiamonds);
}

Rules ResetAtFour() {
  Rules r = Rules::Defaults();
  // A reset hour other than midnight shows whether limits follow the economy day or the calendar
  // date. The limit of 3 is reached quickly.
  r.dailyResetHourUtc = 4;
  r.wheel.dailyLimit = 3;
  return r;
}

class EconomyResetTest : public EconomyTest {
 protected:
  EconomyResetTest() : EconomyTest(ResetAtFour()) {}
};

TEST_F(EconomyResetTest, WheelLimitHoldsUntilTheResetHour) {
  const std::int64_t evening = kMidnight + 22 * kHour;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Spin(evening).ok);
  const Outcome refused = Spin(evening);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, economy.rules().messages.wheelLimit);
  // The client's count is still reported on a refusal, and the refused spin has not raised it.
  EXPECT_EQ(refused.data["todayNum"], 3);  // "data" even on a refusal

  const std::int64_t reset = kMidnight + 28 * kHour;  // 04:00 the next day
  // Midnight passed almost four hours earlier, but the economy day has one millisecond left, so
  // the limit still holds.
  EXPECT_FALSE(Spin(reset - 1).ok);
  const Json stale = {{"frequency", 3}};  // the client's count from before the reset
  // After the reset no spins have been answered, so a count of 3 is ahead of the server's and
  // gives no key. Keying it could make the day's real fourth spin look like a repeat.
  EXPECT_FALSE(economy.IdempotencyKey(protocol::kGetLuckyDrawReward, player, stale, reset));
  const Outcome fresh = Call(protocol::kGetLuckyDrawReward, stale, reset);
  ASSERT_TRUE(fresh.ok);
  // The stale count does not block the spin. The server uses its own, which starts again from zero
  // and is now 1.
  EXPECT_EQ(fresh.data["todayNum"], 1);
  EXPECT_EQ(Call(protocol::kGetLuckyInfo, nullptr, reset).data["num"], 1);
}

TEST_F(EconomyResetTest, WheelRetryKeyIsTheSpinCountWithinTheDay) {
  const Json first = {{"frequency", 0}};
  const auto key = economy.IdempotencyKey(protocol::kGetLuckyDrawReward, player, first, kNow);
  ASSERT_TRUE(key);
  ASSERT_TRUE(Call(protocol::kGetLuckyDrawReward, first).ok);
  EXPECT_EQ(economy.IdempotencyKey(protocol::kGetLuckyDrawReward, player, first, kNow), key);
  // A frequency of 1 names the spin after the first, so it needs its own key even though nothing
  // else in the body differs.
  EXPECT_NE(economy.IdempotencyKey(protocol::kGetLuckyDrawReward, player, {{"frequency", 1}}, kNow), key);
  // The same count on the next day is a different spin.
  EXPECT_NE(economy.IdempotencyKey(protocol::kGetLuckyDrawReward, player, first, kNow + 24 * kHour), key);
}

// ---- chest ----------------------------------------------------------------------------------

TEST_F(EconomyTest, ChestOpensThenCoolsDown) {
  const Outcome ready = Call(protocol::kGetBoxCoolingTime);
  // The remaining time travels as text in milliseconds, while openNum is a number.
  EXPECT_EQ(ready.data["remainTime"], "0");
  EXPECT_EQ(ready.data["openNum"], 0);

  const std::int64_t gold = player.goldNum;
  // The part after "#" is the number of chests opened so far. It ties the request to one
  // particular opening, here the first.
  const Outcome opened = Call(protocol::kGetBoxReward, {{"num", "1001#0"}});
  ASSERT_TRUE(opened.ok) << opened.message;
  EXPECT_EQ(opened.data["remainTime"], "1800000");
  EXPECT_EQ(opened.data["openNum"], 1);
  const int reward = opened.data["reward"];
  // The reward is drawn at random, so the test accepts each possible amount and then checks that
  // the balance moved by the one reported.
  EXPECT_TRUE(reward == 50 || reward == 100 || reward == 200) << reward;
  EXPECT_EQ(opened.data["assetsVO"]["goldNum"], gold + reward);

  // 1,800,000 ms of cooling less the 1,000,000 passed leaves 800,000.
  EXPECT_EQ(Call(protocol::kGetBoxCoolingTime, nullptr, kNow + 1'000'000).data["remainTime"], "800000");
  // The count is right and only the time is wrong, whereas the next request waits long enough but
  // repeats the old count. Each refusal has its own message.
  const Outcome early = Call(protocol::kGetBoxReward, {{"num", "1001#1"}}, kNow + 1'000'000);
  EXPECT_EQ(early.message, economy.rules().messages.chestCooling);
  const Outcome stale = Call(protocol::kGetBoxReward, {{"num", "1001#0"}}, kNow + 1'800'000);
  EXPECT_EQ(stale.message, economy.rules().messages.chestStale);
  // The chest opens at the very millisecond the cooling ends, not one later.
  EXPECT_TRUE(Call(protocol::kGetBoxReward, {{"num", "1001#1"}}, kNow + 1'800'000).ok);
  EXPECT_EQ(player.chestOpenCount, 2);
}

// ---- tasks ----------------------------------------------------------------------------------

// The task of that id in the list reply, or null.
Json FindTask(const Outcome& list, int id) {
  for (const char* group : {"dayTasks", "achievementTasks"}) {
    for (const auto& t : list.data[group]) {
      // Reply data is ordered_json, and going through text converts the element to the plain Json
      // returned here.
      if (t["taskId"] == id) return Json::parse(t.dump());
    }
  }
  // A null result also tells the caller that a task is no longer listed, which is how a claimed
  // one is recognised below.
  return nullptr;
}

TEST_F(EconomyTest, TasksFollowLevelsAndSpinsAndAreClaimedOnce) {
  // Two wins leave task 1 one short of its target, so the refusal and then the success after a
  // third win can both be seen.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PlayAndWin(1).ok);
    player.lives = 30;
  }
  ASSERT_TRUE(Spin().ok);
  Outcome list = Call(protocol::kGetTaskInfo);
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(FindTask(list, 1)["currentNum"], 2);  // levels passed today
  EXPECT_EQ(FindTask(list, 1)["taskBigType"], 1);
  EXPECT_EQ(FindTask(list, 2)["currentNum"], 1);    // spins today
  EXPECT_EQ(FindTask(list, 101)["currentNum"], 2);  // highest level passed
  EXPECT_EQ(FindTask(list, 101)["taskBigType"], 2);

  // The economy relies on its own progress and not on the currentNum sent: the same body is
  // refused at two levels and paid at three.
  EXPECT_EQ(Call(protocol::kGetTaskReward, {{"aTaskId", 1}, {"currentNum", 0}}).message,
            economy.rules().messages.taskNotDone);
  ASSERT_TRUE(PlayAndWin(1).ok);
  const std::int64_t gold = player.goldNum;
  const Outcome claim = Call(protocol::kGetTaskReward, {{"aTaskId", 1}, {"currentNum", 0}});
  ASSERT_TRUE(claim.ok) << claim.message;
  EXPECT_EQ(claim.data["assetsVO"]["goldNum"], gold + 50);
  EXPECT_EQ(Call(protocol::kGetTaskReward, {{"aTaskId", 1}, {"currentNum", 0}}).message,
            economy.rules().messages.taskClaimed);
  // A claimed task leaves the list, so the client cannot offer it again that day.
  EXPECT_TRUE(FindTask(Call(protocol::kGetTaskInfo), 1).is_null());
  EXPECT_EQ(Call(protocol::kGetTaskReward, {{"aTaskId", 999}, {"currentNum", 0}}).message,
            economy.rules().messages.unknownTask);

  // The next day the daily task is back with no progress; achievements keep theirs.
  const Outcome tomorrow = Call(protocol::kGetTaskInfo, nullptr, kNow + 24 * kHour);
  EXPECT_EQ(FindTask(tomorrow, 1)["currentNum"], 0);
  // The third win raised the highest level passed to 3, and the day change leaves that alone while
  // daily progress returns to 0.
  EXPECT_EQ(FindTask(tomorrow, 101)["currentNum"], 3);
}

Rules AdvertTask() {
  Rules r = Rules::Defaults();
  // Replaces the whole default list, so this advert task with a target of 3 is the only one there
  // is.
  r.tasks = {{7, pqserver::kTaskDaily, pqserver::kTaskAdverts, "Watch 3 adverts", 3, 40}};
  return r;
}

class EconomyAdvertTaskTest : public EconomyTest {
 protected:
  EconomyAdvertTaskTest() : EconomyTest(AdvertTask()) {}
};

TEST_F(EconomyAdvertTaskTest, EveryRewardedAdvertCountsTowardTheTask) {
  // One advert from each of three sources: a wheel spin, a chest and an advert offer in the shop.
  // If one of them did not count, the total would stop at 2 and the claim below would be refused.
  ASSERT_TRUE(Spin().ok);
  ASSERT_TRUE(Call(protocol::kGetBoxReward, {{"num", "1001#0"}}).ok);
  ASSERT_TRUE(Call(protocol::kGetBuyGoods, {{"vdoNum", 0}, {"goodsId", "gold_ad_100"}}).ok);
  EXPECT_EQ(FindTask(Call(protocol::kGetTaskInfo), 7)["currentNum"], 3);
  EXPECT_TRUE(Call(protocol::kGetTaskReward, {{"aTaskId", 7}, {"currentNum", 0}}).ok);
}

// ---- shop -----------------------------------------------------------------------------------

TEST_F(EconomyTest, ShopListsGoodsWithTheirDailyCounts) {
  const Outcome shop = Call(protocol::kGetShopData);
  ASSERT_TRUE(shop.ok);
  ASSERT_EQ(shop.data["goldList"].size(), 2u);
  // A section without goods is sent as an empty list.
  EXPECT_EQ(shop.data["adList"].size(), 0u);
  const auto& gold = shop.data["goldList"][0];
  EXPECT_EQ(gold["goodsId"], "gold_ad_100");
  // The meaning of goodsPrice depends on goodsUseType: for advert goods (1) it is the daily limit,
  // for diamond goods (2) the price.
  EXPECT_EQ(gold["goodsPrice"], "5");  // the daily limit, as text
  EXPECT_EQ(gold["currentVodNum"], 0);
  EXPECT_EQ(gold["goodsUseType"], 1);
  EXPECT_TRUE(gold["isUnlock"].is_boolean());
  const auto& lives = shop.data["physicalList"][1];
  EXPECT_EQ(lives["goodsId"], "lives_buy_30");
  EXPECT_EQ(lives["goodsPrice"], "30");  // the diamond price
  EXPECT_EQ(lives["goodsUseType"], 2);
}

TEST_F(EconomyTest, AdvertGoodsStopAtTheirDailyLimitUntilTheNextDay) {
  for (int i = 0; i < 5; ++i) {
    const Outcome o = Call(protocol::kGetBuyGoods, {{"vdoNum", i}, {"goodsId", "gold_ad_100"}});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.data["vdoNum"], i + 1);
    // Each purchase adds 100 to the starting 200, so the fifth ends at 700.
    EXPECT_EQ(o.data["assetsVO"]["goldNum"], 200 + 100 * (i + 1));
  }
  const Outcome over = Call(protocol::kGetBuyGoods, {{"vdoNum", 5}, {"goodsId", "gold_ad_100"}});
  EXPECT_EQ(over.message, economy.rules().messages.goodsLimit);
  EXPECT_EQ(Call(protocol::kGetShopData).data["goldList"][0]["currentVodNum"], 5);
  // The other offers have their own counts.
  EXPECT_TRUE(Call(protocol::kGetBuyGoods, {{"vdoNum", 0}, {"goodsId", "gold_ad_300"}}).ok);
  EXPECT_FALSE(Call(protocol::kGetBuyGoods, {{"vdoNum", 0}, {"goodsId", "nope"}}).ok);

  const std::int64_t tomorrow = kNow + 24 * kHour;
  EXPECT_EQ(Call(protocol::kGetShopData, nullptr, tomorrow).data["goldList"][0]["currentVodNum"], 0);
  // The body still carries yesterday's count of 5. As with the wheel, the server goes by its own
  // count for the new day.
  EXPECT_TRUE(Call(protocol::kGetBuyGoods, {{"vdoNum", 5}, {"goodsId", "gold_ad_100"}}, tomorrow).ok);
}

TEST_F(EconomyTest, LivesForDiamondsOnlyWhenNotFull) {
  const Json buy = {{"vdoNum", 0}, {"goodsId", "lives_buy_30"}};
  // A full player is refused before any diamonds are taken, so the 30 are still there for the
  // purchase below.
  EXPECT_EQ(Call(protocol::kGetBuyGoods, buy).message, economy.rules().messages.livesFull);
  ASSERT_TRUE(Call(protocol::kStartGame, {{"playLevel", 1}}).ok);
  const Outcome bought = Call(protocol::kGetBuyGoods, buy);
  ASSERT_TRUE(bought.ok) << bought.message;
  // 25 lives after the start plus 30 bought make 55. Cutting this to the cap of 30 would take away
  // lives that were paid for.
  EXPECT_EQ(bought.data["physicalStrengthInfo"]["currentNum"], 55);  // purchases may pass the cap
  EXPECT_EQ(bought.data["physicalStrengthInfo"]["nextRecoveryCountDown"], 0);
  EXPECT_EQ(bought.data["assetsVO"]["diamondNum"], 0);
  EXPECT_FALSE(bought.data.contains("vdoNum"));
  // Diamond purchases have no counter in the body, so two deliberate ones look the same. A key
  // would make the second pass for a retry and swallow it.
  EXPECT_FALSE(economy.IdempotencyKey(protocol::kGetBuyGoods, player, buy, kNow));

  // With lives below the cap the "lives full" refusal cannot come first, so the missing diamonds
  // are what is tested.
  player.lives = 1;
  EXPECT_EQ(Call(protocol::kGetBuyGoods, buy).message, economy.rules().messages.notEnoughDiamonds);
  const Outcome byAdvert = Call(protocol::kGetBuyGoods, {{"vdoNum", 0}, {"goodsId", "lives_ad_5"}});
  EXPECT_EQ(byAdvert.data["physicalStrengthInfo"]["currentNum"], 6);
  EXPECT_EQ(byAdvert.data["vdoNum"], 1);
}

// ---- props ----------------------------------------------------------------------------------

TEST_F(EconomyTest, PropsAreBoughtWithDiamondsAndUsedOneAtATime) {
  const Outcome list = Call(protocol::kGetPropsNum);
  ASSERT_EQ(list.data["userPropVO"].size(), 4u);
  // Each prop checked here starts with one piece: 10001 shows it directly, and 10002 goes from 1
  // to 2 with its first purchase.
  EXPECT_EQ(list.data["userPropVO"][0], (nlohmann::ordered_json{{"propId", 10001}, {"propNum", 1}}));
  EXPECT_EQ(list.data["num"], 0);

  const Json buy = {{"propId", 10002}, {"vdoNum", 0}, {"type", 4}};
  const Outcome bought = Call(protocol::kGetBuyProp, buy);
  ASSERT_TRUE(bought.ok) << bought.message;
  EXPECT_EQ(bought.data["Props"], (nlohmann::ordered_json{{"propId", 10002}, {"propNum", 2}}));
  EXPECT_EQ(bought.data["assetsVO"]["diamondNum"], 15);
  // Two purchases in a row send the same body: both are real purchases.
  EXPECT_FALSE(economy.IdempotencyKey(protocol::kGetBuyProp, player, buy, kNow));
  // The second purchase spends the last 15 diamonds, which leaves the third with nothing to pay
  // from.
  EXPECT_EQ(Call(protocol::kGetBuyProp, buy).data["Props"]["propNum"], 3);
  EXPECT_EQ(Call(protocol::kGetBuyProp, buy).message, economy.rules().messages.notEnoughDiamonds);
  EXPECT_EQ(Call(protocol::kGetBuyProp, {{"propId", 1}, {"vdoNum", 0}, {"type", 4}}).message,
            economy.rules().messages.unknownProp);
  // Type 1 asks for the prop by advert. The default rules refuse this on the first request, so
  // their limit leaves no room for one.
  EXPECT_EQ(Call(protocol::kGetBuyProp, {{"propId", 10002}, {"vdoNum", 0}, {"type", 1}}).message,
            economy.rules().messages.propAdvertLimit);

  const Outcome used = Call(protocol::kGetUseProp, {{"propIds", 10001}});
  ASSERT_TRUE(used.ok);
  EXPECT_EQ(used.data["userPropVO"][0], (nlohmann::ordered_json{{"propId", 10001}, {"propNum", 0}}));
  // The single piece was used just above. A further use is refused, so the count cannot go below
  // zero.
  EXPECT_EQ(Call(protocol::kGetUseProp, {{"propIds", 10001}}).message, economy.rules().messages.noProp);
}

// ---- gift card ------------------------------------------------------------------------------

TEST_F(EconomyTest, GiftCardNeedsLoginAndSpinsThenActivatesOnItsPage) {
  Outcome info = Call(protocol::kGetActivationInfo);
  EXPECT_EQ(
      info.data,
      (nlohmann::ordered_json{
          {"requireBigTurntable", 10}, {"requireLogin", true}, {"currentBigTurntable", 0}, {"currentIsLogin", false}}));
  // Here the flag is the text "true" or "false", while the user info sends it as a boolean.
  EXPECT_EQ(Call(protocol::kGetWebBgf).data["webGift"]["isActivation"], "false");
  // Ten spins are both what the gift requires and the wheel's daily limit, so they just fit into
  // one day.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Spin().ok);
  // Enough spins without a login must not be enough. The refusal also leaves the player inactive,
  // which the next line checks.
  EXPECT_EQ(Call(protocol::kGetWeb).message, economy.rules().messages.giftNotMet);
  EXPECT_FALSE(player.isActivation);

  // Account and accountType are enough for a login; the other members sent in the login test may
  // be left out.
  ASSERT_TRUE(Call(protocol::kBindingLogin, {{"account", "g-1"}, {"accountType", 2}}).ok);
  info = Call(protocol::kGetActivationInfo);
  EXPECT_EQ(info.data["currentBigTurntable"], 10);
  EXPECT_EQ(info.data["currentIsLogin"], true);
  const Outcome web = Call(protocol::kGetWeb);
  // A successful request for the page is itself what activates the gift; there is no separate
  // confirmation.
  ASSERT_TRUE(web.ok) << web.message;
  EXPECT_EQ(web.data["webUrl"], "http://127.0.0.1:8080/gift/index.html?uid=1001");
  EXPECT_TRUE(player.isActivation);
  const Outcome gift = Call(protocol::kGetWebBgf);
  EXPECT_EQ(gift.data["webGift"]["isActivation"], "true");
  EXPECT_EQ(gift.data["webGift"]["imgUrl"], "http://127.0.0.1:8080/gift/gift.gif");
  EXPECT_EQ(gift.data["webGift"]["webViewType"], 2);
}

// ---- refusals, validation and retries ---------------------------------------------------------

TEST_F(EconomyTest, SuspendedPlayersAreRefusedEverywhere) {
  Economy::SetSuspended(player, true);
  // Taken after the suspension, so the final comparison shows only what the refused requests
  // changed, which must be nothing.
  const PlayerState before = player;
  // Every endpoint but device authentication (which answers with status 2) has an operation.
  for (const protocol::Endpoint* endpoint : protocol::kEndpoints) {
    if (endpoint == &protocol::kAuthDevice) continue;
    // One body serves all endpoints and lacks members that many of them need. The suspended
    // message still comes back, so suspension is checked before the body.
    const Outcome o = Call(*endpoint, {{"frequency", 0}});
    EXPECT_FALSE(o.ok) << endpoint->path;
    EXPECT_EQ(o.message, economy.rules().messages.suspended) << endpoint->path;
  }
  // These three replies must hold a data object even when refused, as the client reads it without
  // regard to the outcome.
  EXPECT_TRUE(Call(protocol::kGetLuckyDrawReward, {{"frequency", 0}}).data.is_object());
  EXPECT_TRUE(Call(protocol::kGetTaskInfo).data.is_object());
  EXPECT_TRUE(Call(protocol::kGetActivationInfo).data.is_object());
  EXPECT_EQ(Json(player), Json(before));
}

TEST_F(EconomyTest, MalformedBodiesAreRefusedWithAMessage) {
  struct Case {
    const protocol::Endpoint& endpoint;
    Json body;
    const char* expect;
  };
  // A null member counts as missing, and 4,000,000,000 is a whole number but does not fit a 32-bit
  // int. Neither may be taken for a zero or a wrapped value.
  const Case cases[] = {
      {protocol::kStartGame, nullptr, "not a JSON object"},
      {protocol::kStartGame, Json::array({1}), "not a JSON object"},
      {protocol::kStartGame, Json::object(), "missing \"playLevel\""},
      {protocol::kStartGame, {{"playLevel", "1"}}, "\"playLevel\" must be a whole number"},
      {protocol::kStartGame, {{"playLevel", 1.5}}, "must be a whole number"},
      {protocol::kStartGame, {{"playLevel", 4'000'000'000LL}}, "out of range"},
      {protocol::kGetRewardByStar, {{"playLevel", 1}, {"num", 5}, {"starNum", 1}}, "\"num\" must be a text"},
      {protocol::kGetLuckyDrawReward, {{"frequency", nullptr}}, "missing \"frequency\""},
      {protocol::kGetBuyGoods, {{"vdoNum", 0}}, "missing \"goodsId\""},
      {protocol::kGetBoxReward, {{"num", true}}, "\"num\" must be a text"},
      {protocol::kGetUseProp, {{"propIds", Json::array({10001})}}, "\"propIds\" must be a whole number"},
      {protocol::kBindingLogin, {{"account", ""}, {"accountType", 2}}, "\"account\" must not be empty"},
      {protocol::kAuthDevice, Json::object(), "not supported"},  // answered by the server itself
  };
  for (const auto& c : cases) {
    const PlayerState before = player;
    Outcome o;
    const std::string_view path = c.endpoint.path;
    // Bad input must come back as a refused Outcome. An exception would leave the caller without a
    // message for the client.
    EXPECT_NO_THROW(o = Call(c.endpoint, c.body)) << path;
    EXPECT_FALSE(o.ok) << path;
    EXPECT_NE(o.message.find(c.expect), std::string::npos) << path << ": " << o.message;
    // The body has to be checked in full before the player is touched, or a refusal could leave a
    // change half done.
    EXPECT_EQ(Json(player), Json(before)) << path;
    // Asking for a key must also cope with the malformed body, and gives none, so a refusal is not
    // stored as the answer to a later request.
    EXPECT_FALSE(economy.IdempotencyKey(c.endpoint, player, c.body, kNow)) << path;
  }
  // The wheel still carries "data" when its body is wrong.
  EXPECT_TRUE(Call(protocol::kGetLuckyDrawReward, Json::object()).data.is_object());
}

TEST_F(EconomyTest, RetryKeysRepeatForTheSameReportAndDifferForTheNext) {
  // Extra steps need an open play, so the level is started before the cases run.
  ASSERT_TRUE(Call(protocol::kStartGame, {{"playLevel", 1}}).ok);
  struct Case {
    const protocol::Endpoint& endpoint;
    Json body;  // answered once, then asked again
    Json next;  // the following request
  };
  const Case cases[] = {
      {protocol::kGetBoxReward, {{"num", "1001#0"}}, {{"num", "1001#1"}}},
      {protocol::kGetBuyGoods,
       {{"vdoNum", 0}, {"goodsId", "gold_ad_100"}},
       {{"vdoNum", 1}, {"goodsId", "gold_ad_100"}}},
      {protocol::kGetIncreaseSteps, {{"type", 1}, {"vdoNum", 0}}, {{"type", 1}, {"vdoNum", 1}}},
  };
  for (const auto& c : cases) {
    const std::string_view path = c.endpoint.path;
    const auto key = economy.IdempotencyKey(c.endpoint, player, c.body, kNow);
    ASSERT_TRUE(key) << path;
    // The request and the second key are one and two milliseconds later than the first key, so a
    // key that contained the exact time would fail.
    ASSERT_TRUE(Call(c.endpoint, c.body, kNow + 1).ok) << path;
    EXPECT_EQ(economy.IdempotencyKey(c.endpoint, player, c.body, kNow + 2), key) << path;
    EXPECT_NE(economy.IdempotencyKey(c.endpoint, player, c.next, kNow + 2), key) << path;
  }
  // Nothing in these bodies tells a retry from a new request.
  EXPECT_FALSE(economy.IdempotencyKey(protocol::kStartGame, player, {{"playLevel", 1}}, kNow));
  EXPECT_FALSE(economy.IdempotencyKey(protocol::kGetIncreaseSteps, player, {{"type", 4}, {"vdoNum", 1}}, kNow));
  EXPECT_FALSE(economy.IdempotencyKey(protocol::kGetUseProp, player, {{"propIds", 10001}}, kNow));
  EXPECT_FALSE(economy.IdempotencyKey(protocol::kGetLuckyInfo, player, nullptr, kNow));
  // A daily task's claim is keyed within its day, an achievement's for good.
  const Json claim = {{"aTaskId", 1}, {"currentNum", 0}};
  EXPECT_NE(economy.IdempotencyKey(protocol::kGetTaskReward, player, claim, kNow),
            economy.IdempotencyKey(protocol::kGetTaskReward, player, claim, kNow + 24 * kHour));
  const Json achievement = {{"aTaskId", 101}, {"currentNum", 0}};
  // An achievement can be claimed only once, so a retry on the next day must still find the first
  // reply.
  EXPECT_EQ(economy.IdempotencyKey(protocol::kGetTaskReward, player, achievement, kNow),
            economy.IdempotencyKey(protocol::kGetTaskReward, player, achievement, kNow + 24 * kHour));
}

// Stored replies are found again by these keys, also after an upgrade of the server: their
// text must not change.
TEST_F(EconomyTest, RetryKeysAreWrittenAsTheyAreStored) {
  // The counters are set directly to the values that the expected texts contain, without playing
  // up to them.
  player.spinsToday = 2;
  player.goodsAdvertsToday["gold_ad_100"] = 1;
  player.stepsAdverts = 1;
  player.playCounter = 7;
  struct Case {
    const protocol::Endpoint& endpoint;
    Json body;
    std::optional<std::string> key;
  };
  // 19792 is the economy day: whole days since 1970 at the test's noon. The wheel accepts a
  // frequency up to the two spins answered, so 2 has a key and 3 has none. The steps key joins
  // play number 7 with advert count 1, so the same count in another play differs.
  const Case cases[] = {
      {protocol::kGetRewardByStar, {{"playLevel", 1}, {"num", "1001#7"}, {"starNum", 3}}, "finish:1001#7"},
      {protocol::kGetBoxReward, {{"num", "1001#0"}}, "chest:1001#0"},
      {protocol::kGetDoubleReward, {{"playLevel", 1}, {"aSign", 7}}, "double:7"},
      {protocol::kGetLuckyDrawReward, {{"frequency", 2}}, "wheel:19792:2"},
      {protocol::kGetLuckyDrawReward, {{"frequency", 3}}, std::nullopt},  // more spins than we answered
      {protocol::kGetBuyGoods, {{"vdoNum", 1}, {"goodsId", "gold_ad_100"}}, "goods:19792:gold_ad_100:1"},
      {protocol::kGetBuyGoods, {{"vdoNum", 0}, {"goodsId", "lives_buy_30"}}, std::nullopt},  // paid with diamonds
      {protocol::kGetIncreaseSteps, {{"type", 1}, {"vdoNum", 1}}, "steps:7:1"},
      {protocol::kGetIncreaseSteps, {{"type", 4}, {"vdoNum", 1}}, std::nullopt},
      {protocol::kGetTaskReward, {{"aTaskId", 1}, {"currentNum", 0}}, "task:19792:1"},
      {protocol::kGetTaskReward, {{"aTaskId", 101}, {"currentNum", 0}}, "task:achievement:101"},
      {protocol::kGetTaskReward, {{"aTaskId", 999}, {"currentNum", 0}}, std::nullopt},
      {protocol::kStartGame, {{"playLevel", 1}}, std::nullopt},
      {protocol::kGetBuyProp, {{"propId", 10001}, {"vdoNum", 0}, {"type", 1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing optionals covers both outcomes: a wrong text fails, and so does a key where none
    // is expected.
    EXPECT_EQ(economy.IdempotencyKey(c.endpoint, player, c.body, kNow), c.key) << c.endpoint.path << " " << c.body;
  }
}

}  // namespace
