/*
 * Counts what the server does and renders the totals as Prometheus text. The recording methods
 * pick the calling thread's shard through Local and change it under that shard's mutex, while
 * connection ends go to atomics shared by all threads. Render locks the shards one after another,
 * adds them into local maps and formats the text once the last lock is released. The result is
 * therefore consistent within a shard but is not a snapshot of one instant across all of them.
 */
#include "server/http/Metrics.h"

#include <atomic>
#include <sstream>

namespace pqserver {

namespace {

// Label values are our own paths and digits, but escape them as the format asks anyway.
std::string Label(const std::string& value) {
  std::string out;
  for (char c : value) {
    // The backslash goes in front and the character itself still follows below, so a"b becomes
    // a\"b. A newline is replaced whole, because a raw one would end the sample's line.
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

Metrics::Shard& Metrics::Local() {
  // Threads take the shards in turn, so the server's threads rarely share one.
  static std::atomic<std::size_t> next{0};
  // The slot is drawn once, at the thread's first count, and kept for the thread's life. With 8
  // shards the threads numbered 0 and 8 both land on shard 0, so the shard's mutex is still
  // needed.
  thread_local std::size_t slot = next++;
  return shards[slot % shards.size()];
}

// Both maps change under one lock, so Render never sees a request counted without its duration.
void Metrics::Record(std::string_view path, int status, std::string_view code, double seconds) {
  Shard& s = Local();
  std::lock_guard lock(s.mutex);
  auto counted = s.requests.find(KeyView{path, status, code});
  // Only a new series copies the views into strings; the map owns its keys, so the caller's text
  // need not outlive the call.
  if (counted == s.requests.end())
    counted = s.requests.emplace(Key{std::string(path), status, std::string(code)}, 0).first;
  ++counted->second;
  auto timed = s.latency.find(path);
  if (timed == s.latency.end()) timed = s.latency.emplace(std::string(path), Histogram{}).first;
  Histogram& h = timed->second;
  // Buckets are cumulative: a request adds one to each bound it fits under. 0.03 s raises the
  // seven buckets from 0.05 to 5.0, while 7 s raises none and shows only in the count and the sum.
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++h.buckets[i];
  }
  ++h.count;
  h.sum += seconds;
}

void Metrics::EnvelopeFailure() {
  Shard& s = Local();
  std::lock_guard lock(s.mutex);
  ++s.envelopeFailures;
}

void Metrics::ReplayedReply() {
  Shard& s = Local();
  std::lock_guard lock(s.mutex);
  ++s.replayedReplies;
}

void Metrics::StoreFailure() {
  Shard& s = Local();
  std::lock_guard lock(s.mutex);
  ++s.storeFailures;
}

void Metrics::RateLimited(std::string_view limit) {
  Shard& s = Local();
  std::lock_guard lock(s.mutex);
  auto it = s.rateLimited.find(limit);
  if (it == s.rateLimited.end()) it = s.rateLimited.emplace(std::string(limit), 0).first;
  ++it->second;
}

void Metrics::SessionsRevoked(long long count) {
  Shard& s = Local();
  std::lock_guard lock(s.mutex);
  // The count must not be negative: converted to unsigned it would wrap and lower the total.
  s.sessionsRevoked += std::uint64_t(count);
}

void Metrics::CountConnectionEnd(ConnectionEnd end) {
  // The enumerator's value is the array index, so a new ConnectionEnd needs a larger
  // connectionEnds. Relaxed order is enough because no other data is published through these
  // counters.
  connectionEnds[std::size_t(end)].fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::Render() const {
  std::map<Key, std::uint64_t, KeyLess> requests;
  std::map<std::string, Histogram, std::less<>> latency;
  std::uint64_t envelopeFailures = 0, replayedReplies = 0, storeFailures = 0;
  std::map<std::string, std::uint64_t, std::less<>> rateLimited;
  std::uint64_t sessionsRevoked = 0;
  // Each lock is held only while its shard is added up, so a scrape delays the threads of one
  // shard at a time and never for the formatting.
  for (const Shard& s : shards) {
    std::lock_guard lock(s.mutex);
    // A key seen for the first time starts at zero, so series present in several shards add up and
    // the others are carried over as they are.
    for (const auto& [key, count] : s.requests) requests[key] += count;
    for (const auto& [path, h] : s.latency) {
      Histogram& sum = latency[path];
      // Cumulative buckets can be added bound by bound: 3 and 2 requests within 0.05 s in two
      // shards give 5, and the sums stay cumulative.
      for (std::size_t i = 0; i < kBuckets.size(); ++i) sum.buckets[i] += h.buckets[i];
      sum.count += h.count;
      sum.sum += h.sum;
    }
    envelopeFailures += s.envelopeFailures;
    replayedReplies += s.replayedReplies;
    storeFailures += s.storeFailures;
    for (const auto& [limit, count] : s.rateLimited) rateLimited[limit] += count;
    sessionsRevoked += s.sessionsRevoked;
  }

  std::ostringstream out;
  out << "# HELP pq_requests_total Requests answered, by path, HTTP status and reply code.\n"
      << "# TYPE pq_requests_total counter\n";
  // KeyLess sorts by path, then status, then code, so the series come out in a stable order from
  // one scrape to the next.
  for (const auto& [key, count] : requests) {
    out << "pq_requests_total{path=\"" << Label(key.path) << "\",status=\"" << key.status << "\",code=\""
        << Label(key.code) << "\"} " << count << "\n";
  }
  out << "# HELP pq_request_duration_seconds Time to answer a request, by path.\n"
      << "# TYPE pq_request_duration_seconds histogram\n";
  for (const auto& [path, h] : latency) {
    std::string p = Label(path);
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      out << "pq_request_duration_seconds_bucket{path=\"" << p << "\",le=\"" << kBuckets[i] << "\"} " << h.buckets[i]
          << "\n";
    }
    // The +Inf bucket is the total count, which takes in requests slower than the last bound; the
    // format requires it to equal the _count sample.
    out << "pq_request_duration_seconds_bucket{path=\"" << p << "\",le=\"+Inf\"} " << h.count << "\n"
        << "pq_request_duration_seconds_sum{path=\"" << p << "\"} " << h.sum << "\n"
        << "pq_request_duration_seconds_count{path=\"" << p << "\"} " << h.count << "\n";
  }
  out << "# HELP pq_envelope_failures_total Request envelopes that did not open or verify.\n"
      << "# TYPE pq_envelope_failures_total counter\n"
      << "pq_envelope_failures_total " << envelopeFailures << "\n"
      << "# HELP pq_replayed_replies_total Retried requests answered with the reply stored for the first one.\n"
      << "# TYPE pq_replayed_replies_total counter\n"
      << "pq_replayed_replies_total " << replayedReplies << "\n"
      << "# HELP pq_store_failures_total Requests that failed on a database fault.\n"
      << "# TYPE pq_store_failures_total counter\n"
      << "pq_store_failures_total " << storeFailures << "\n";
  out << "# HELP pq_rate_limited_total Requests refused by a rate limit, by limit.\n"
      << "# TYPE pq_rate_limited_total counter\n";
  // A limit that has refused nothing yet has no entry, so until then only the HELP and TYPE lines
  // appear.
  for (const auto& [limit, count] : rateLimited)
    out << "pq_rate_limited_total{limit=\"" << Label(limit) << "\"} " << count << "\n";
  out << "# HELP pq_sessions_revoked_total Sessions revoked because their player held too many.\n"
      << "# TYPE pq_sessions_revoked_total counter\n"
      << "pq_sessions_revoked_total " << sessionsRevoked << "\n";
  // These are read without a lock, each on its own, so they may be slightly newer than the shard
  // totals above.
  auto ends = [this](ConnectionEnd end) { return connectionEnds[std::size_t(end)].load(std::memory_order_relaxed); };
  out << "# HELP pq_connections_refused_total Connections closed on arrival, by reason.\n"
      << "# TYPE pq_connections_refused_total counter\n"
      << "pq_connections_refused_total{reason=\"server_full\"} " << ends(ConnectionEnd::kServerFull) << "\n"
      << "pq_connections_refused_total{reason=\"peer_share\"} " << ends(ConnectionEnd::kPeerShare) << "\n"
      << "# HELP pq_request_deadlines_total Connections closed because a request's head or body came too late.\n"
      << "# TYPE pq_request_deadlines_total counter\n"
      << "pq_request_deadlines_total{part=\"head\"} " << ends(ConnectionEnd::kHeadDeadline) << "\n"
      << "pq_request_deadlines_total{part=\"body\"} " << ends(ConnectionEnd::kBodyDeadline) << "\n";
  return out.str();
}

}  // namespace pqserver
