/*
 * Simulates players that sign in and then repeat a round of game requests until the time or their
 * request budget is used up, and sums up latencies, refusals and errors. RunLoad builds the
 * players, gives each a thread, and reads their counters only after joining them, so the counters
 * need no lock. Requests go through Player::Send, which seals POST bodies, times the transfer and
 * sorts the outcome into data, refusal or error. The players share the options and one
 * SafetyManager; connection, token and level are their own.
 */
#include "tools/loadgen/LoadGenerator.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "net/NetManager.h"
#include "net/SafetyManager.h"
#include "protocol/Endpoints.h"
#include "protocol/RecordJson.h"

namespace pqload {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace P = pq::protocol;

// The member `m` of `j`, or null when `j` is not an object or has no such member.
const json* Find(const json& j, const P::Member& m) {
  // The result points into `j`, so the caller must keep that document alive and unchanged while
  // using it.
  if (!j.is_object()) return nullptr;
  auto it = j.find(std::string(m.name));
  return it == j.end() ? nullptr : &*it;
}

struct Reply {
  bool transportOk = false;
  long status = 0;
  std::string body;
  std::string error;
};

// libcurl calls this once per chunk received, so the data is appended. Returning anything but the
// chunk's size would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One simulated player: one connection, one session, its own counters.
class Player {
 public:
  // Keeps references to the options, the server's address and the safety manager, so all three
  // must outlive the player. The server list must not be empty, because the index is taken modulo
  // its size.
  Player(const LoadOptions& o, int index, pq::SafetyManager& safety)
      : o_(o),
        server_(o.servers[std::size_t(index) % o.servers.size()]),
        safety_(safety),
        device_("\"loadgen-" + o.runId + "-" + std::to_string(index) + "\"") {
    curl_ = curl_easy_init();
  }
  ~Player() { curl_easy_cleanup(curl_); }

  // The limits are looked at only between rounds, so a round once begun is completed. With a cap
  // of 10 and rounds of 7 requests, the count goes from 1 after signing in to 8 and then 15 before
  // the loop ends.
  void Run(Clock::time_point deadline) {
    if (!Authenticate()) return;
    int round = 0;
    while (Clock::now() < deadline && count_ < o_.maxRequestsPerPlayer) {
      json items = Send(P::kGetLuckyInfo);
      Send(P::kGetShopData);
      json start = Post(P::StartGame, {passLevel_});
      if (const json* played = Find(start, P::StartGameData::num)) {
        // The last value runs through 1, 2, 3 from round to round. The level goes up only when the
        // reply is an object, so after a refused finish the next round plays the same level again.
        json finish = Post(P::GetRewardByStar, {passLevel_, uid_ + "#" + IntText(*played), 1 + round % 3});
        if (finish.is_object()) ++passLevel_;
      } else {
        Send(P::kUpdateLife);
      }
      // Uses the reply from the start of the round; a refused or failed request left null there,
      // and the step is skipped.
      if (const json* spins = Find(items, P::LuckyInfoData::num))
        Post(P::GetLuckyDrawReward, {std::stoi(IntText(*spins))});
      json box = Send(P::kGetBoxCoolingTime);
      if (const json* opened = Find(box, P::BoxCoolingTimeData::openNum))
        Post(P::GetBoxReward, {uid_ + "#" + IntText(*opened)});
      ++round;
    }
  }

  std::vector<double> latenciesMs, postLatenciesMs;
  std::map<std::string, uint64_t> errorKinds, refusalKinds, perPath;
  uint64_t errors = 0, refusals = 0;
  int count_ = 0;

 private:
  // Lets a number and its text count as the same value: 7 and "7" both give "7". Other kinds, null
  // and fractions among them, give "0".
  static std::string IntText(const json& v) {
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_string()) return v.get<std::string>();
    return "0";
  }

  // Fills the token, uid and level that the later requests carry. Until it has run, Send seals for
  // uid "0" and leaves the token header out of POSTs. On false the player makes no further
  // request.
  bool Authenticate() {
    json data = Send(P::kAuthDevice, pq::NetManager::AuthDeviceBody(device_));
    const json* token = Find(data, P::AuthDeviceData::token);
    const json* user = Find(data, P::AuthDeviceData::userInfo);
    if (!token || !token->is_string() || !user) return false;
    token_ = token->get<std::string>();
    const json* uid = Find(*user, P::UserInfo::uid);
    const json* passLevel = Find(*user, P::UserInfo::passLevel);
    if (!uid || !passLevel) return false;
    uid_ = IntText(*uid);
    passLevel_ = std::stoi(IntText(*passLevel));
    return !token_.empty();
  }

  // A POST of the record's JSON to its endpoint.
  template <class R>
  json Post(P::EndpointFor<R> endpoint, const R& body) {
    // R comes from the endpoint alone, so callers can pass the record's members in bare braces,
    // and a body that does not fit the endpoint's record fails to compile.
    return Send(endpoint.endpoint, P::ToJsonText(body));
  }

  // One request to `endpoint`: its data when the server said yes, null otherwise.
  json Send(const P::Endpoint& endpoint, const std::string& plain = {}) {
    const std::string path(endpoint.path);
    const std::string method = endpoint.method == P::Method::Post ? "POST" : "GET";
    // Counted before anything can fail, so a request that could not be sealed still uses up
    // budget, though it has no latency and is therefore missing from the report's request total.
    ++count_;
    ++perPath[path];
    // Clears the options of the previous request, such as its POST body, but keeps the open
    // connection for reuse.
    curl_easy_reset(curl_);
    std::string url = server_ + path;
    curl_slist* headers = nullptr;
    std::string form;
    if (endpoint.method == P::Method::Post) {
      auto sealed = safety_.GetSafetyInfo(plain, uid_.empty() ? "0" : uid_);
      if (!sealed) return Fail(method, path, "could not seal the request");
      // Escaped because characters such as + and & have a meaning of their own in a form body. The
      // buffer is libcurl's and must go back through curl_free.
      char* escaped = curl_easy_escape(curl_, sealed->content.c_str(), static_cast<int>(sealed->content.size()));
      form = std::string("reqBody=") + escaped;
      curl_free(escaped);
      headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
      if (!token_.empty()) headers = curl_slist_append(headers, ("token: " + token_).c_str());
      if (endpoint.identity) {
        headers =
            curl_slist_append(headers, ("rcs: " + safety_.Encrypt_AES(o_.packageIdentifier).value_or("")).c_str());
        headers = curl_slist_append(headers, "platform: 1");
      }
      headers = curl_slist_append(headers, ("reqID: " + sealed->reqID).c_str());
      headers = curl_slist_append(headers, ("reqTag: " + sealed->reqTag).c_str());
      // libcurl does not copy this body, so `form` is declared outside the block and lives until
      // the transfer is over.
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, form.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
      curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 20000L);
    } else {
      headers = curl_slist_append(headers, ("token: " + token_).c_str());
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 30000L);
    }
    Reply reply;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    // Keeps libcurl from using signals for its timeouts, which would not work with many threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    auto t0 = Clock::now();
    CURLcode rc = curl_easy_perform(curl_);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Failed transfers are recorded as well: a POST that times out adds about 20000 ms to the
    // percentiles.
    latenciesMs.push_back(ms);
    if (endpoint.method == P::Method::Post) postLatenciesMs.push_back(ms);
    // The list must stay alive during the transfer and can go only now.
    curl_slist_free_all(headers);
    // The pause lies outside the measured time and comes before the outcome is judged, so a player
    // whose requests fail also waits between them.
    Think();
    if (rc != CURLE_OK) return Fail(method, path, curl_easy_strerror(rc));
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    if (reply.status >= 400) return Fail(method, path, "HTTP " + std::to_string(reply.status));
    // Without exceptions, unreadable text gives a discarded value. Find treats it as no object, so
    // it ends up as an error of shape below.
    json doc = json::parse(reply.body, nullptr, false);
    const json* code = Find(doc, P::Envelope::code);
    if (!code) return Fail(method, path, "reply not in the common shape");
    // The server answered but said no, which counts as a refusal and not as an error. The caller
    // gets null in both cases.
    if (IntText(*code) != std::to_string(P::Envelope::kSuccess)) {
      ++refusals;
      const json* message = Find(doc, P::Envelope::message);
      ++refusalKinds[path + ": " + (message && message->is_string() ? message->get<std::string>() : "(no message)")];
      return json();
    }
    const json* found = Find(doc, P::Envelope::data);
    json data = found ? *found : json();
    // The data may be JSON text inside a string and is then parsed a second time, so callers see
    // the same shape either way.
    if (data.is_string()) data = json::parse(data.get<std::string>(), nullptr, false);
    return data;
  }

  void Think() const {
    if (o_.thinkMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o_.thinkMs));
  }

  // Counts the failure under a text such as "POST /path: HTTP 500" and returns the null that Send
  // passes on.
  json Fail(const std::string& method, const std::string& path, const std::string& what) {
    ++errors;
    ++errorKinds[method + " " + path + ": " + what];
    return json();
  }

  const LoadOptions& o_;
  const std::string& server_;
  pq::SafetyManager& safety_;
  std::string device_;
  CURL* curl_ = nullptr;
  std::string token_, uid_;
  int passLevel_ = 0;
};

// Nearest rank: the index is p * (n − 1), rounded. For 10 values, p = 0.5 gives index 5 and p =
// 0.99 gives index 9, the largest. nth_element puts just that value in its place, cheaper than a
// full sort, and leaves `v` reordered.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + i, v.end());
  return v[i];
}

}  // namespace

LoadReport RunLoad(const LoadOptions& options) {
  // The players refer to this copy, so it is adjusted before they are made and left alone
  // afterwards.
  LoadOptions o = options;
  o.players = std::clamp(o.players, 1, 4096);
  o.seconds = std::clamp(o.seconds, 0.1, 600.0);
  if (o.servers.empty()) o.servers = LoadOptions{}.servers;
  if (o.runId.empty()) o.runId = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  // Done once here, before any thread uses libcurl.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  pq::CryptoSettings settings;
  settings.packageIdentifier = o.packageIdentifier;
  settings.aesKey = o.aesKey;
  settings.aesIv = o.aesIv;
  settings.rsaPublicKey = o.publicKey;
  pq::SafetyManager safety(settings);

  std::vector<std::unique_ptr<Player>> players;
  for (int i = 0; i < o.players; ++i) players.push_back(std::make_unique<Player>(o, i, safety));
  auto start = Clock::now();
  auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::vector<std::thread> threads;
  // Cut to the length of the run, so that the last player too arrives before the deadline.
  const double ramp = std::clamp(o.rampSeconds, 0.0, o.seconds);
  for (int i = 0; i < o.players; ++i) {
    // Spreads the arrivals evenly: 4 players over 10 seconds start at 0, 2.5, 5 and 7.5. The
    // deadline is the same for all, so later players play for a shorter time.
    const auto arrival = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(ramp * i / std::max(1, o.players)));
    // Refers to the vector's element, which holds because `players` no longer changes once the
    // threads start.
    threads.emplace_back([&p = players[i], arrival, deadline] {
      std::this_thread::sleep_until(arrival);
      p->Run(deadline);
    });
  }
  for (auto& t : threads) t.join();

  LoadReport report;
  // Measured up to the last join, so requests that end after the deadline are covered by the time
  // the rates are divided by.
  report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all, posts;
  for (auto& p : players) {
    report.requests += p->latenciesMs.size();
    report.posts += p->postLatenciesMs.size();
    posts.insert(posts.end(), p->postLatenciesMs.begin(), p->postLatenciesMs.end());
    report.errors += p->errors;
    report.refusals += p->refusals;
    all.insert(all.end(), p->latenciesMs.begin(), p->latenciesMs.end());
    for (auto& [k, n] : p->errorKinds) report.errorKinds[k] += n;
    for (auto& [k, n] : p->refusalKinds) report.refusalKinds[k] += n;
    for (auto& [k, n] : p->perPath) report.perPath[k] += n;
  }
  report.p50Ms = Percentile(all, 0.50);
  report.p99Ms = Percentile(all, 0.99);
  report.postP99Ms = Percentile(posts, 0.99);
  report.maxMs = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
  curl_global_cleanup();
  return report;
}

std::string FormatReport(const LoadReport& r) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  out << "requests: " << r.requests << " in " << r.seconds << " s = " << r.requestsPerSecond() << " requests/s\n";
  out << "posts: " << r.posts << " = " << r.postsPerSecond() << " enveloped POSTs/s\n";
  out.precision(2);
  out << "latency: p50 " << r.p50Ms << " ms, p99 " << r.p99Ms << " ms, max " << r.maxMs << " ms; POST p99 "
      << r.postP99Ms << " ms\n";
  out << "refusals: " << r.refusals << ", errors: " << r.errors << "\n";
  for (auto& [k, n] : r.errorKinds) out << "  error  " << n << " x " << k << "\n";
  for (auto& [k, n] : r.refusalKinds) out << "  refusal " << n << " x " << k << "\n";
  return out.str();
}

}  // namespace pqload
