// Counters of the running server in the Prometheus text format (served at /metrics): requests
// by path, HTTP status and reply code, a latency histogram by path, envelopes that failed to
// open, replies answered again for a retried request, store faults, and connections the HTTP
// layer refused or cut off at a deadline. Paths are given by the
// caller from a fixed set, so the number of series stays bounded. Safe from any thread: each
// thread counts into one of a few shards of its own, which Render adds up.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace pqserver {

class Metrics {
 public:
  // `code` is the reply's "code" (empty when the reply has none).
  void Record(std::string_view path, int status, std::string_view code, double seconds);
  void EnvelopeFailure();
  void ReplayedReply();
  void StoreFailure();
  // Requests refused by a rate limit, by the limit's name (one of a fixed few), and sessions
  // revoked because their player held too many.
  void RateLimited(std::string_view limit);
  void SessionsRevoked(long long count);

  // How the HTTP layer ended a connection it did not serve to the end.
  enum class ConnectionEnd {
    kServerFull,    // refused on arrival: the server holds as many connections as it may
    kPeerShare,     // refused on arrival: the peer address holds its whole share
    kHeadDeadline,  // a request's head did not arrive in time
    kBodyDeadline,  // a request's body did not arrive in time
  };
  void CountConnectionEnd(ConnectionEnd end);

  std::string Render() const;

  static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1.0,  2.5,   5.0};

 private:
  struct Histogram {
    std::array<std::uint64_t, kBuckets.size()> buckets{};  // cumulative counts per upper bound
    std::uint64_t count = 0;
    double sum = 0;
  };
  // Looked up by views, so that counting a request allocates nothing once its series exists.
  struct Key {
    std::string path;
    int status;
    std::string code;
  };
  struct KeyView {
    std::string_view path;
    int status;
    std::string_view code;
  };
  struct KeyLess {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      using View = std::tuple<std::string_view, int, std::string_view>;
      return View(a.path, a.status, a.code) < View(b.path, b.status, b.code);
    }
  };
  struct Shard {
    mutable std::mutex mutex;
    std::map<Key, std::uint64_t, KeyLess> requests;
    std::map<std::string, Histogram, std::less<>> latency;
    std::uint64_t envelopeFailures = 0;
    std::uint64_t replayedReplies = 0;
    std::uint64_t storeFailures = 0;
    std::map<std::string, std::uint64_t, std::less<>> rateLimited;
    std::uint64_t sessionsRevoked = 0;
  };

  Shard& Local();

  std::array<Shard, 8> shards;
  std::array<std::atomic<std::uint64_t>, 4> connectionEnds{};  // by ConnectionEnd
};

}  // namespace pqserver
