/*
 * Reduces a player's state to a wallet of balances, writes the difference between two wallets as a
 * ledger row, and audits by replaying those rows. Record and Audit mirror each other: what one
 * subtracts and stores as JSON, the other parses and adds back on top of the starting wallet. A
 * balance added to Wallet therefore has to be handled in both, and in the comparison.
 */
#include "server/WalletLedger.h"

#include <nlohmann/json.hpp>

#include <set>

namespace pqserver {

namespace {

constexpr int kAuditBatch = 500;

std::int64_t PropCount(const std::map<int, std::int64_t>& props, int id) {
  auto it = props.find(id);
  return it == props.end() ? 0 : it->second;
}

}  // namespace

bool Wallet::operator==(const Wallet& other) const {
  if (gold != other.gold || diamonds != other.diamonds || lives != other.lives) return false;
  // Ids from both sides are compared, since a prop may be listed in one map only; {1: 0} equals an
  // empty map, but {1: 2} does not.
  std::set<int> ids;
  for (const auto& [id, count] : props) ids.insert(id);
  for (const auto& [id, count] : other.props) ids.insert(id);
  for (int id : ids) {
    if (PropCount(props, id) != PropCount(other.props, id)) return false;
  }
  return true;
}

Wallet WalletLedger::Of(const PlayerState& state) {
  Wallet w{state.goldNum, state.diamondNum, state.lives, {}};
  for (const auto& [id, count] : state.props) w.props[id] = count;
  return w;
}

Wallet WalletLedger::Starting(const Rules& rules) {
  Wallet w{rules.newPlayer.gold, rules.newPlayer.diamonds, rules.lives.initial, {}};
  for (const PropRule& p : rules.props.items) w.props[p.propId] = p.initial;
  return w;
}

void WalletLedger::Record(StoreTransaction& tx, const std::string& uid, const PlayerState& before,
                          const PlayerState& after, std::string_view endpoint,
                          const std::optional<std::string>& requestKey, std::int64_t nowMs) {
  const Wallet from = Of(before);
  const Wallet to = Of(after);
  if (from == to) return;
  LedgerEntry entry;
  entry.uid = uid;
  entry.gold = to.gold - from.gold;
  entry.diamonds = to.diamonds - from.diamonds;
  entry.lives = to.lives - from.lives;
  nlohmann::json props = nlohmann::json::object();
  std::set<int> ids;
  for (const auto& [id, count] : from.props) ids.insert(id);
  for (const auto& [id, count] : to.props) ids.insert(id);
  for (int id : ids) {
    std::int64_t delta = PropCount(to.props, id) - PropCount(from.props, id);
    // Only changed props are written, keyed by id as text: going from {1: 2, 3: 1} to {1: 5, 3: 1}
    // stores {"1":3}.
    if (delta != 0) props[std::to_string(id)] = delta;
  }
  entry.props = props.dump();
  entry.endpoint = std::string(endpoint);
  entry.requestKey = requestKey;
  entry.createdMs = nowMs;
  tx.AddLedgerEntry(entry);
}

AuditResult WalletLedger::Audit(Store& store, const Rules& rules) {
  const Wallet start = Starting(rules);
  AuditResult result;
  std::string after = "0";
  for (;;) {
    std::vector<LedgerAccount> batch;
    store.Read([&](StoreTransaction& tx) { batch = tx.LedgerAccounts(after, kAuditBatch); });
    if (batch.empty()) break;
    for (const LedgerAccount& account : batch) {
      // Every account is replayed from the same starting wallet, so `rules` must hold the starting
      // balances the players really received, or unchanged accounts turn up as findings.
      Wallet ledger = start;
      for (const LedgerEntry& e : account.entries) {
        ledger.gold += e.gold;
        ledger.diamonds += e.diamonds;
        ledger.lives += e.lives;
        const nlohmann::json props = nlohmann::json::parse(e.props);
        for (const auto& [id, delta] : props.items()) {
          // A prop absent from the starting rules begins at zero here. With a start of 2, rows of
          // -1 and 3 add up to 4.
          ledger.props[std::stoi(id)] += delta.get<std::int64_t>();
        }
      }
      Wallet stored = Of(nlohmann::json::parse(account.player.state).get<PlayerState>());
      if (!(stored == ledger)) result.findings.push_back({account.player.uid, stored, ledger});
      ++result.players;
    }
    // The next batch continues after this uid. The loop ends only on an empty batch, so it relies
    // on LedgerAccounts moving past `after` on each call.
    after = batch.back().player.uid;
  }
  return result;
}

std::string WalletLedger::Describe(const Wallet& w) {
  std::string text = "gold " + std::to_string(w.gold) + ", diamonds " + std::to_string(w.diamonds) + ", lives " +
                     std::to_string(w.lives);
  for (const auto& [id, count] : w.props) {
    if (count != 0) text += ", prop " + std::to_string(id) + ": " + std::to_string(count);
  }
  return text;
}

}  // namespace pqserver
