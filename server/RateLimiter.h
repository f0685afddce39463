// A token bucket per key (a peer address, a device): each key may spend `burst` tokens at
// once, and gets them back at `perHour` a hour. The game server keeps one limiter for each kind
// of thing it limits (new guests, new sessions). Safe from any thread. The keys it remembers are
// bounded: buckets that have filled up again are forgotten (a full bucket is the same as none),
// and should a flood of keys still leave too many, all are forgotten at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pqserver {

class RateLimiter {
 public:
  // `burst` 0 turns the limiter off (every Take succeeds).
  RateLimiter(int burst, int perHour, std::size_t maxKeys = 100000);

  struct Verdict {
    bool allowed = true;
    std::int64_t retryAfterMs = 0;  // when refused: until the next token is there
  };
  // Spends one token of `key` at time `nowMs` (Unix milliseconds), or refuses when none is left.
  Verdict Take(std::string_view key, std::int64_t nowMs);

  bool Enabled() const { return burst > 0; }
  // How many keys it remembers now.
  std::size_t KeysKept() const;

 private:
  // Tokens are counted in units of 1/3,600,000 (a token an hour is a unit a millisecond), so
  // that refilling is exact whole-number arithmetic.
  static constexpr std::int64_t kUnit = 3600 * 1000;
  struct Bucket {
    std::int64_t units = 0;
    std::int64_t updatedMs = 0;
  };
  std::int64_t Refilled(const Bucket& bucket, std::int64_t nowMs) const;
  void Forget(std::int64_t nowMs);

  const std::int64_t burst;    // in units
  const std::int64_t perHour;  // units regained per millisecond
  const std::size_t maxKeys;
  mutable std::mutex mutex;
  std::unordered_map<std::string, Bucket> buckets;
};

}  // namespace pqserver
