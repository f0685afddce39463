// Everything the server keeps about one player, as plain data. Storage keeps it as one JSON
// document per player (to_json / from_json): a member missing from a stored document takes its
// default, so older documents load after new members are added; a member of the wrong type
// makes from_json throw nlohmann::json::exception, which storage should treat as corrupt data.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pqserver {

// Values of PlayerState::status, as the client understands them.
enum PlayerStatus : int {
  kStatusGuest = 0,      // no account bound: the player is known by the device only
  kStatusBound = 1,      // a Google account is bound (the client downloads "avatar")
  kStatusSuspended = 2,  // suspended: the client stops at a prompt; every economy call refuses
};

struct PlayerState {
  // Identity.
  std::string uid;
  std::string device;  // device identity the guest was created for
  std::string userName;
  std::string avatar;  // picture address; for a bound account the account's picture
  int status = kStatusGuest;
  bool accountBound = false;  // login flag: an account is bound; kept while suspended, so that
                              // lifting a suspension restores status 1
  std::string account;        // bound account id
  int accountType = 0;        // 2 Google
  std::string mail;
  std::string wid;  // stored and sent back as they are
  std::string did;
  bool isActivation = false;    // gift card activated
  bool isNoAd = false;          // banner and interstitial adverts suppressed
  std::string installReferrer;  // first install-referrer report, kept once
  std::int64_t createdAtMs = 0;

  // Progress and balances.
  int passLevel = 1;  // the next level to play
  std::int64_t goldNum = 0;
  std::int64_t diamondNum = 0;

  // Lives as last computed: `lives` at `livesAtMs` (see RecoverLives).
  int lives = 0;
  std::int64_t livesAtMs = 0;

  // Plays. A level start hands out playCounter + 1; the play stays open until a finish of
  // the same level is rewarded (every open play is then closed).
  std::int64_t playCounter = 0;
  std::vector<std::int64_t> openPlays;
  int stepsAdverts = 0;  // extra-step adverts used since the last level start
  // Double-reward ticket of the last rewarded finish; 0 when there is none to claim.
  std::int64_t doubleSign = 0;
  std::int64_t doubleGold = 0;

  // Daily counters, valid for economy day `day` (reset when the day changes).
  std::int64_t day = 0;
  int spinsToday = 0;
  int levelsToday = 0;
  int advertsToday = 0;
  int propAdvertsToday = 0;
  std::map<std::string, int> goodsAdvertsToday;  // goodsId -> adverts watched today
  std::set<int> claimedDayTasks;

  // Lifetime counters.
  std::int64_t spinsTotal = 0;
  std::int64_t levelsTotal = 0;
  std::int64_t advertsTotal = 0;
  std::set<int> claimedAchievements;

  // Chest.
  std::int64_t chestOpenCount = 0;
  std::int64_t chestOpenedAtMs = 0;  // 0 when never opened

  // Props owned: propId -> count.
  std::map<int, int> props;

  bool operator==(const PlayerState&) const = default;
};

void to_json(nlohmann::json& out, const PlayerState& state);
void from_json(const nlohmann::json& in, PlayerState& state);

}  // namespace pqserver
