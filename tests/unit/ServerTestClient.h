// Test support for the game server: a small HTTP/1.1 client on loopback (Boost.Beast,
// synchronous, with a time limit), the client's own envelope code (pq::SafetyManager) to seal
// requests exactly as the game does, and TestServer, which starts the real server in-process
// on an ephemeral port over a scratch data directory and stops it when destroyed. The server
// and its clients share a TestClock, which a test moves to see the economy across days; the
// clients seal their envelopes with it too, as a device whose clock agrees with the server's.
#pragma once

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/HttpClient.h"
#include "net/SafetyManager.h"
#include "protocol/Base64Url.h"
#include "server/KeyGen.h"
#include "server/ServerRunner.h"
#include "tests/unit/OpensslTool.h"

namespace pqtest {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResult {
  bool connected = false;
  int status = 0;
  std::string contentType;
  std::string body;
  std::string error;

  nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// One request on a fresh connection, answered within `limit`; with `from`, the connection leaves
// from that local address (another loopback address, so the server sees another peer).
inline HttpResult HttpCall(unsigned short port, const std::string& method, const std::string& target,
                           const Headers& headers = {}, const std::string& body = {},
                           std::chrono::seconds limit = std::chrono::seconds(20), const std::string& from = {}) {
  namespace beast = boost::beast;
  namespace http = beast::http;
  namespace net = boost::asio;
  HttpResult result;
  try {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.expires_after(limit);
    if (!from.empty()) {
      stream.socket().open(net::ip::tcp::v4());
      stream.socket().bind(net::ip::tcp::endpoint(net::ip::make_address(from), 0));
    }
    stream.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    result.connected = true;
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) request.insert(name, value);
    request.body() = body;
    if (!body.empty() || method == "POST") request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(16u << 20);
    http::read(stream, buffer, parser);
    auto& response = parser.get();
    result.status = int(response.result_int());
    result.contentType = std::string(response[http::field::content_type]);
    result.body = response.body();
    beast::error_code ec;
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

// The servers of the tests serve /metrics with this bearer token.
inline constexpr const char* kMetricsToken = "metrics-token-of-the-tests";

inline HttpResult MetricsCall(unsigned short port) {
  return HttpCall(port, "GET", "/metrics", {{"Authorization", std::string("Bearer ") + kMetricsToken}});
}

// application/x-www-form-urlencoded value exactly as the game's transport writes it.
inline std::string FormEncode(std::string_view text) { return pq::HttpClient::PercentEncode(text); }

// The system clock moved by an offset the test sets. Copies share the offset, so the server
// given one and the clients given another see the same time; safe to read from any thread.
class TestClock {
 public:
  std::int64_t NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offset->load();
  }
  // Moves the clock by `by` (back when negative), for every copy at once.
  void Move(std::chrono::milliseconds by) { offset->fetch_add(by.count()); }
  // Moves the clock so that it reads `unixMs` now (and runs on from there).
  void MoveTo(std::int64_t unixMs) { offset->fetch_add(unixMs - NowMs()); }
  pqserver::GameServer::Clock Function() const {
    return [copy = *this] { return copy.NowMs(); };
  }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> offset = std::make_shared<std::atomic<std::int64_t>>(0);
};

// The game's side of the protocol: envelopes from pq::SafetyManager, headers as the transport
// sends them.
class GameClient {
 public:
  // With a clock, envelopes carry its time instead of the system's.
  GameClient(unsigned short port, pq::CryptoSettings settings, std::optional<TestClock> clock = std::nullopt)
      : port(port), safety(std::move(settings)), clock(std::move(clock)) {}

  // The envelope of `body` for `uid`; identity requests also carry "rcs" and "platform".
  pq::ReqUserInfo Seal(const std::string& body, const std::string& uid, bool identity) const {
    auto info = clock ? safety.GetSafetyInfo(body, uid, clock->NowMs() / 1000, RandomBelowThousand())
                      : safety.GetSafetyInfo(body, uid);
    EXPECT_TRUE(info.has_value()) << "the client could not seal " << body;
    if (!info) return {};
    if (identity) {
      info->rcsValue = safety.Encrypt_AES(safety.Settings().packageIdentifier).value_or("");
      info->platformValue = "2";
    }
    return *info;
  }

  static Headers EnvelopeHeaders(const pq::ReqUserInfo& info, const std::string& token) {
    Headers h = {{"Content-Type", info.contentTypeValue}};
    if (!token.empty()) h.emplace_back("token", token);
    if (info.rcsValue) h.emplace_back("rcs", *info.rcsValue);
    if (info.platformValue) h.emplace_back("platform", *info.platformValue);
    h.emplace_back("reqID", info.reqID);
    h.emplace_back("reqTag", info.reqTag);
    return h;
  }

  HttpResult Send(const std::string& path, const pq::ReqUserInfo& info, const std::string& token) const {
    return HttpCall(port, "POST", path, EnvelopeHeaders(info, token), "reqBody=" + FormEncode(info.content),
                    std::chrono::seconds(20), from);
  }

  HttpResult Post(const std::string& path, const std::string& body, const std::string& uid, const std::string& token,
                  bool identity = false) const {
    return Send(path, Seal(body, uid, identity), token);
  }

  HttpResult Get(const std::string& path, const std::string& token) const {
    Headers h;
    if (!token.empty()) h.emplace_back("token", token);
    return HttpCall(port, "GET", path, h, {}, std::chrono::seconds(20), from);
  }

  // The same client with its connections leaving from another local address.
  GameClient From(std::string address) const {
    GameClient other = *this;
    other.from = std::move(address);
    return other;
  }

  // Device authentication as the game sends it: the device text is placed as it is.
  nlohmann::json AuthDevice(const std::string& deviceText, const std::string& uid = "0") const {
    return Post("/auth/device", "{\"device\":" + deviceText + "}", uid, "", true).Json();
  }

  const pq::SafetyManager& Safety() const { return safety; }
  unsigned short Port() const { return port; }

 private:
  static int RandomBelowThousand() {
    thread_local std::mt19937 rng{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 999)(rng);
  }

  unsigned short port;
  pq::SafetyManager safety;
  std::optional<TestClock> clock;
  std::string from;
};

// The real server on 127.0.0.1 with an ephemeral port and a scratch data directory.
class TestServer {
 public:
  // `db` as the server's setting; `adjust` may change any other setting before the start.
  explicit TestServer(const std::string& db = "sqlite",
                      const std::function<void(pqserver::ServerConfig&)>& adjust = {}) {
    auto keys = pqserver::KeyGen::Generate(dir.Path() / "data");
    EXPECT_TRUE(keys.ok) << keys.error;
    std::string b64 = ReadBytes(keys.files.publicBase64);
    while (!b64.empty() && (b64.back() == '\n' || b64.back() == '\r')) b64.pop_back();
    settings.rsaPublicKey = b64;

    config.listen = "127.0.0.1:0";
    config.dataDir = dir.Path() / "data";
    config.db = db;
    config.rulesFile = std::filesystem::path(PQ_ASSETS_DIR) / "server" / "rules.json";
    config.webDir = std::filesystem::path(PQ_ASSETS_DIR) / "server" / "web";
    config.ioThreads = 2;
    config.workers = 4;
    config.shutdownGraceSeconds = 5;
    config.logLevel = "warn";
    config.metricsToken = kMetricsToken;
    spdlog::set_level(spdlog::level::warn);
    if (adjust) adjust(config);
    std::string error;
    runner = pqserver::ServerRunner::Start(config, error, clock.Function());
    EXPECT_TRUE(runner) << "the server did not start: " << error;
  }

  bool Running() const { return runner != nullptr; }
  unsigned short Port() const {
    if (!runner) return 0;
    std::string address = runner->BoundAddress();
    return (unsigned short)std::stoi(address.substr(address.rfind(':') + 1));
  }
  GameClient Client() const { return GameClient(Port(), settings, clock); }
  // The server's clock, shared with the clients Client() makes.
  TestClock& Time() { return clock; }
  pqserver::ServerRunner& Runner() { return *runner; }
  const ScratchDir& Dir() const { return dir; }
  const pq::CryptoSettings& Settings() const { return settings; }

 private:
  ScratchDir dir;
  TestClock clock;
  pq::CryptoSettings settings;
  pqserver::ServerConfig config;
  std::unique_ptr<pqserver::ServerRunner> runner;
};

using pq::protocol::Base64Url;

}  // namespace pqtest
