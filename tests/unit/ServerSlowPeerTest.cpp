// Peers that hold connections open by trickling bytes: one address opening thousands of such
// connections must not lock the others out, and a request's head and body each have a deadline
// that a byte now and then does not push back. Everything talks to loopback only; the
// trickling peer uses 127.0.0.2 so that the server sees it as an address of its own.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "server/http/HttpServer.h"
#include "server/http/Metrics.h"
#include "tests/unit/ServerTestClient.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Raises this process's descriptor limit to at least `wanted`; false when the system will not.
bool EnsureDescriptors(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// One peer's many connections, all on one event loop: each sends the start of a request head,
// then one more byte every second and never the end. When the server cuts one off it connects
// again shortly after, as a peer trying to keep its hold would.
class Trickler {
 public:
  Trickler(net::io_context& loop, tcp::endpoint server, net::ip::address from, int connections)
      : loop(loop), server(server), from(from) {
    for (int i = 0; i < connections; ++i) slots.push_back(std::make_unique<Slot>(loop));
    for (std::size_t i = 0; i < slots.size(); ++i) Connect(*slots[i], std::chrono::milliseconds(i % 500));
  }

  int Open() const { return open; }
  int CutOff() const { return cutOff; }

 private:
  struct Slot {
    explicit Slot(net::io_context& loop) : socket(loop), timer(loop) {}
    tcp::socket socket;
    net::steady_timer timer;
    char byte = 0;
    bool connected = false;
  };

  void Connect(Slot& slot, std::chrono::milliseconds after) {
    slot.timer.expires_after(after);
    slot.timer.async_wait([this, &slot](beast::error_code ec) {
      if (ec) return;
      beast::error_code ignored;
      slot.socket.close(ignored);
      slot.socket.open(tcp::v4(), ignored);
      slot.socket.bind(tcp::endpoint(from, 0), ignored);
      slot.socket.async_connect(server, [this, &slot](beast::error_code ec) {
        if (ec) return Connect(slot, 250ms);
        slot.connected = true;
        ++open;
        static const std::string start = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: ";
        net::async_write(slot.socket, net::buffer(start), [](beast::error_code, std::size_t) {});
        Trickle(slot);
        // The only thing the server ever sends this peer is the end of the connection.
        slot.socket.async_read_some(net::buffer(&slot.byte, 1), [this, &slot](beast::error_code, std::size_t) {
          if (!slot.connected) return;
          slot.connected = false;
          --open;
          ++cutOff;
          Connect(slot, 250ms);
        });
      });
    });
  }

  void Trickle(Slot& slot) {
    slot.timer.expires_after(1s);
    slot.timer.async_wait([this, &slot](beast::error_code ec) {
      if (ec || !slot.connected) return;
      static const char pad = 'a';
      net::async_write(slot.socket, net::buffer(&pad, 1), [](beast::error_code, std::size_t) {});
      Trickle(slot);
    });
  }

  net::io_context& loop;
  tcp::endpoint server;
  net::ip::address from;
  std::vector<std::unique_ptr<Slot>> slots;
  int open = 0;  // touched on the loop's thread only; read after it stops
  int cutOff = 0;
};

// True when this machine lets a socket bound to `from` reach the server.
bool CanConnectFrom(const net::ip::address& from, unsigned short port) {
  net::io_context loop;
  tcp::socket socket(loop);
  beast::error_code ec;
  socket.open(tcp::v4(), ec);
  if (!ec) socket.bind(tcp::endpoint(from, 0), ec);
  if (!ec) socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
  return !ec;
}

TEST(ServerSlowPeerTest, OnePeerTricklingThousandsOfConnectionsLeavesTheOthersServed) {
  constexpr int kTricklers = 2000;
  // The trickling peer's sockets, the server's side of as many as it keeps, and some spare.
  if (!EnsureDescriptors(2 * kTricklers + 1024)) {
    GTEST_SKIP() << "this system does not give one process " << 2 * kTricklers + 1024 << " file descriptors";
  }
  pqtest::TestServer server;  // the shipped connection settings
  ASSERT_TRUE(server.Running());
  unsigned short port = server.Port();
  auto trickling = net::ip::make_address("127.0.0.2");
  if (!CanConnectFrom(trickling, port)) GTEST_SKIP() << "127.0.0.2 is not usable as a loopback source address here";

  net::io_context loop;
  Trickler trickler(loop, tcp::endpoint(net::ip::make_address("127.0.0.1"), port), trickling, kTricklers);
  std::thread attack([&loop] { loop.run_for(std::chrono::seconds(25)); });  // stops by itself at the latest
  std::this_thread::sleep_for(2s);                                          // let it take hold

  // Ordinary requests from 127.0.0.1, each on a fresh connection, three at a time.
  constexpr int kPerThread = 40;
  std::atomic<int> served{0};
  std::atomic<long long> slowestMs{0};
  std::vector<std::thread> players;
  for (int t = 0; t < 3; ++t) {
    players.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        auto started = std::chrono::steady_clock::now();
        pqtest::HttpResult r = pqtest::HttpCall(port, "GET", "/healthz", {}, {}, 3s);
        long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        if (r.status == 200 && r.body == "ok") {
          ++served;
          long long seen = slowestMs;
          while (ms > seen && !slowestMs.compare_exchange_weak(seen, ms)) {
          }
        }
      }
    });
  }
  for (auto& p : players) p.join();
  pqtest::HttpResult metrics = pqtest::HttpCall(
      port, "GET", "/metrics", {{"Authorization", std::string("Bearer ") + pqtest::kMetricsToken}}, {}, 3s);
  loop.stop();
  attack.join();

  int total = 3 * kPerThread;
  std::cout << "served " << served << " of " << total << ", slowest " << slowestMs << " ms; trickling peer held "
            << trickler.Open() << " connections at the end, cut off " << trickler.CutOff() << " times\n";
  EXPECT_GE(served * 100, total * 95) << "served " << served << " of " << total;
  EXPECT_LT(slowestMs, 3000);
  // The refused connections are visible to the operator.
  EXPECT_NE(metrics.body.find("pq_connections_refused_total{reason=\"peer_share\"}"), std::string::npos)
      << metrics.body;
  EXPECT_EQ(metrics.body.find("pq_connections_refused_total{reason=\"peer_share\"} 0\n"), std::string::npos);
}

// Sends `start`, then one byte every 200 ms, until the server closes the connection or `limit`
// passes; the time it took the server, or `limit`.
std::chrono::milliseconds TrickleUntilClosed(tcp::socket& socket, const std::string& start,
                                             std::chrono::milliseconds limit) {
  auto began = std::chrono::steady_clock::now();
  net::write(socket, net::buffer(start));
  for (;;) {
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    if (waited >= limit) return limit;
    pollfd readable{socket.native_handle(), POLLIN, 0};
    if (poll(&readable, 1, 200) > 0) {
      char byte;
      beast::error_code ec;
      std::size_t n = socket.read_some(net::buffer(&byte, 1), ec);
      if (ec || n == 0) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
      }
      continue;  // a reply byte: keep reading until the end
    }
    beast::error_code ec;
    net::write(socket, net::buffer("a", 1), ec);
  }
}

TEST(ServerSlowPeerTest, ABytePerMomentDoesNotPushBackTheHeadOrBodyDeadline) {
  pqserver::HttpServerOptions options;
  options.headTimeout = std::chrono::seconds(1);
  options.bodyTimeout = std::chrono::seconds(1);
  options.idleTimeout = std::chrono::seconds(30);
  pqserver::Metrics metrics;
  pqserver::HttpServer server(options);
  std::string error;
  ASSERT_TRUE(server.Bind("127.0.0.1", 0, error)) << error;
  server.CountInto(metrics);
  server.Start([](const pqserver::HttpRequest&) { return pqserver::HttpResponse{200, "text/plain", "ok", {}}; });
  tcp::endpoint at(net::ip::make_address("127.0.0.1"), server.BoundPort());

  // On a kept-alive connection: one whole request and its reply first, then a pause longer than
  // the head's deadline (only the idle time-out runs while nothing comes).
  auto afterOneRequest = [&](tcp::socket& socket) {
    net::write(socket, net::buffer(std::string("GET /one HTTP/1.1\r\nHost: x\r\n\r\n")));
    beast::flat_buffer buffer;
    http::response<http::string_body> reply;
    http::read(socket, buffer, reply);
    EXPECT_EQ(reply.body(), "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  };
  struct Case {
    const char* what;
    bool keptAlive;
    std::string start;
  };
  const std::vector<Case> cases = {
      {"the first request's head", false, "GET /slow HTTP/1.1\r\nX-Pad: "},
      {"a kept-alive connection's next head", true, "GET /slow HTTP/1.1\r\nX-Pad: "},
      {"a body", false, "POST /slow HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n"},
  };
  for (const Case& c : cases) {
    net::io_context loop;
    tcp::socket socket(loop);
    socket.connect(at);
    if (c.keptAlive) afterOneRequest(socket);
    auto took = TrickleUntilClosed(socket, c.start, std::chrono::milliseconds(6000));
    EXPECT_GE(took, std::chrono::milliseconds(800)) << c.what;
    EXPECT_LT(took, std::chrono::milliseconds(3000)) << c.what << " was let trickle on";
  }
  std::string counted = metrics.Render();
  EXPECT_NE(counted.find("pq_request_deadlines_total{part=\"head\"} 2\n"), std::string::npos) << counted;
  EXPECT_NE(counted.find("pq_request_deadlines_total{part=\"body\"} 1\n"), std::string::npos) << counted;
  server.Stop();
}

}  // namespace
