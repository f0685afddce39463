// The wallet ledger: every change of a player's coins, diamonds, lives and props is written as
// one ledger row in the transaction that stores the changed state, and the audit checks every
// player's balances against the starting balances of the rules plus the sum of its rows.
// Plain functions over a StoreTransaction or a Store; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/economy/PlayerState.h"
#include "server/economy/Rules.h"
#include "server/store/Store.h"

namespace pqserver {

// The balances the ledger follows.
struct Wallet {
  std::int64_t gold = 0;
  std::int64_t diamonds = 0;
  std::int64_t lives = 0;
  std::map<int, std::int64_t> props;  // prop id -> count; a zero count is the same as none

  bool operator==(const Wallet& other) const;
};

// A player whose stored balances differ from what the ledger adds up to.
struct AuditFinding {
  std::string uid;
  Wallet stored;
  Wallet ledger;
};

struct AuditResult {
  long long players = 0;
  std::vector<AuditFinding> findings;
};

class WalletLedger {
 public:
  static Wallet Of(const PlayerState& state);
  // What a new guest starts with under `rules`.
  static Wallet Starting(const Rules& rules);

  // Adds the ledger row for the change from `before` to `after` (nothing when no balance
  // changed). Call it in the transaction that stores `after`.
  static void Record(StoreTransaction& tx, const std::string& uid, const PlayerState& before, const PlayerState& after,
                     std::string_view endpoint, const std::optional<std::string>& requestKey, std::int64_t nowMs);

  // Checks every player. Throws StoreError when the store fails and std::exception when a
  // stored state or ledger row cannot be read.
  static AuditResult Audit(Store& store, const Rules& rules);

  // "gold 120, diamonds 30, lives 25, prop 1: 2" for a report.
  static std::string Describe(const Wallet& wallet);
};

}  // namespace pqserver
