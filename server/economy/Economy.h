// The game's economy as pure domain logic: one method per endpoint, each taking the player's
// state, the request body, the time and a random source, and returning the reply's "data" or a
// refusal. Nothing here stores, sends or reads a clock: the caller loads the state, calls one
// method, saves the state and the reply in one transaction.
//
// Contract with the caller:
// - Every method first brings the state up to `nowMs` (daily reset, lives recovered), then
//   checks the body and the rules. A refusal changes nothing beyond that catch-up, so saving
//   or dropping the state after a refusal are both correct.
// - Retries: before calling a POST method the caller asks IdempotencyKey; when it gives a key
//   and a successful reply is stored under it for this player, that reply is answered again
//   and the method is not called. After a successful call the reply is stored under the key.
//   Refusals are never stored (a refused chest or spin must work once it becomes possible).
// - Bodies are the parsed request JSON; GET endpoints take a null body. A body of the wrong
//   shape is refused with a message, never an exception.
// - An Economy is immutable after construction: methods may run on several threads at once
//   as long as each call has its own state and random source.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "protocol/Endpoint.h"
#include "server/economy/EconomyClock.h"
#include "server/economy/Outcome.h"
#include "server/economy/PlayerState.h"
#include "server/economy/Rules.h"

namespace pqserver {

class Economy {
 public:
  using Json = nlohmann::json;
  using Rng = std::mt19937_64;

  explicit Economy(Rules rules);

  const Rules& rules() const { return rules_; }

  // A fresh guest with the new-player rules: full lives, starting balances and props.
  PlayerState NewGuest(std::string uid, std::int64_t nowMs) const;

  // Daily reset and lives recovery up to `nowMs`. Every method calls it; the caller needs it
  // only when it changes the state by itself.
  void Refresh(PlayerState& state, std::int64_t nowMs) const;

  // Marks a player suspended (status 2) or lifts it (back to 1 when an account is bound, else 0).
  static void SetSuspended(PlayerState& state, bool suspended);

  // Reply records.
  nlohmann::ordered_json UserInfo(const PlayerState& state, const std::string& token) const;
  nlohmann::ordered_json AppInfo(const PlayerState& state, std::int64_t nowMs) const;
  nlohmann::ordered_json LifeInfo(const PlayerState& state, std::int64_t nowMs) const;
  nlohmann::ordered_json AssetsVO(const PlayerState& state) const;

  // Device authentication: {"token", "appInfo", "userInfo"} for a token the caller issued.
  // Never a refusal: a suspended player gets status 2 and the client stops by itself.
  Outcome AuthDevice(PlayerState& state, const std::string& token, std::int64_t nowMs) const;

  // Identity endpoints. Login fills the bound account from the body and answers
  // {"userInfo"} with "token" null (the client keeps its token; the caller may put the session
  // token in). Which player an account belongs to, token checks and the deletion on
  // cancellation are the caller's.
  Outcome Login(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome Cancellation(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome InstallReferrer(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;

  // Wheel.
  Outcome LuckyItems(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome LuckyReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  // Shop.
  Outcome ShopList(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome BuyGoods(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  // Tasks.
  Outcome TaskList(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome TaskReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  // Levels.
  Outcome StartGame(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome RewardByStar(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome DoubleReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome CheckIncreaseSteps(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome IncreaseSteps(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  // Lives.
  Outcome Recovery(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  // Chest.
  Outcome BoxCoolingTime(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome BoxReward(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  // Props.
  Outcome PropsNum(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome BuyProp(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome UseProp(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  // Gift card.
  Outcome ActivationInfo(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome Web(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;
  Outcome WebGift(PlayerState& s, const Json& body, std::int64_t nowMs, Rng& rng) const;

  // Dispatch by endpoint: every endpoint of protocol::kEndpoints but device authentication,
  // which AuthDevice answers. An endpoint the economy has no operation for is refused.
  Outcome Handle(const pq::protocol::Endpoint& endpoint, PlayerState& s, const Json& body, std::int64_t nowMs,
                 Rng& rng) const;

  // The value by which a retried report is recognised, or nothing when the request carries no
  // such value (it is then simply run again). The endpoint's idempotency rule says what names
  // the request; the player's counters say whether it can be one we answered. Keys are unique
  // within one player only.
  std::optional<std::string> IdempotencyKey(const pq::protocol::Endpoint& endpoint, const PlayerState& state,
                                            const Json& body, std::int64_t nowMs) const;

 private:
  Rules rules_;
};

}  // namespace pqserver
