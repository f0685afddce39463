#include "server/RateLimiter.h"

#include <algorithm>

namespace pqserver {

RateLimiter::RateLimiter(int burst, int perHour, std::size_t maxKeys)
    : burst(std::int64_t(std::max(burst, 0)) * kUnit),
      perHour(std::max(perHour, 0)),
      maxKeys(std::max<std::size_t>(maxKeys, 1)) {}

std::int64_t RateLimiter::Refilled(const Bucket& bucket, std::int64_t nowMs) const {
  // A clock that steps back gives nothing back, and takes nothing either.
  std::int64_t elapsed = std::max<std::int64_t>(nowMs - bucket.updatedMs, 0);
  // Past a full refill the product could only overflow.
  if (perHour > 0 && elapsed >= burst / perHour + 1) return burst;
  return std::min(burst, bucket.units + elapsed * perHour);
}

RateLimiter::Verdict RateLimiter::Take(std::string_view key, std::int64_t nowMs) {
  if (!Enabled()) return {};
  std::lock_guard lock(mutex);
  auto it = buckets.find(std::string(key));
  if (it == buckets.end()) {
    if (buckets.size() >= maxKeys) Forget(nowMs);
    it = buckets.emplace(std::string(key), Bucket{burst, nowMs}).first;
  }
  Bucket& bucket = it->second;
  bucket.units = Refilled(bucket, nowMs);
  bucket.updatedMs = std::max(bucket.updatedMs, nowMs);
  if (bucket.units >= kUnit) {
    bucket.units -= kUnit;
    return {};
  }
  if (perHour == 0) return {false, kUnit};  // no refill: "an hour" is as good an answer as any
  return {false, (kUnit - bucket.units + perHour - 1) / perHour};
}

void RateLimiter::Forget(std::int64_t nowMs) {
  std::erase_if(buckets, [&](const auto& entry) { return Refilled(entry.second, nowMs) >= burst; });
  // Still more than half full of keys that are all spending: a flood of addresses. Forgetting
  // them all keeps the memory bounded; each then starts again from a full bucket.
  if (buckets.size() > maxKeys / 2) buckets.clear();
}

std::size_t RateLimiter::KeysKept() const {
  std::lock_guard lock(mutex);
  return buckets.size();
}

}  // namespace pqserver
