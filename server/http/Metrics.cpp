#include "server/http/Metrics.h"

#include <sstream>

namespace pqserver {

namespace {

// Label values are our own paths and digits, but escape them as the format asks anyway.
std::string Label(const std::string& value) {
  std::string out;
  for (char c : value) {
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

void Metrics::Record(const std::string& path, int status, const std::string& code, double seconds) {
  std::lock_guard lock(mutex);
  ++requests[{path, status, code}];
  Histogram& h = latency[path];
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++h.buckets[i];
  }
  ++h.count;
  h.sum += seconds;
}

void Metrics::EnvelopeFailure() {
  std::lock_guard lock(mutex);
  ++envelopeFailures;
}

void Metrics::ReplayedReply() {
  std::lock_guard lock(mutex);
  ++replayedReplies;
}

void Metrics::StoreFailure() {
  std::lock_guard lock(mutex);
  ++storeFailures;
}

std::string Metrics::Render() const {
  std::lock_guard lock(mutex);
  std::ostringstream out;
  out << "# HELP pq_requests_total Requests answered, by path, HTTP status and reply code.\n"
      << "# TYPE pq_requests_total counter\n";
  for (const auto& [key, count] : requests) {
    const auto& [path, status, code] = key;
    out << "pq_requests_total{path=\"" << Label(path) << "\",status=\"" << status << "\",code=\"" << Label(code)
        << "\"} " << count << "\n";
  }
  out << "# HELP pq_request_duration_seconds Time to answer a request, by path.\n"
      << "# TYPE pq_request_duration_seconds histogram\n";
  for (const auto& [path, h] : latency) {
    std::string p = Label(path);
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      out << "pq_request_duration_seconds_bucket{path=\"" << p << "\",le=\"" << kBuckets[i] << "\"} " << h.buckets[i]
          << "\n";
    }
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
  return out.str();
}

}  // namespace pqserver
