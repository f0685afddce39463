// The server's HTTP layer and its surroundings: form decoding, static files without any way
// out of their directory, keep-alive, the body limit, "Expect: 100-continue", timeouts, work on
// the worker pool, connections dealt out to several I/O threads with quick requests answered
// there, GETs answered from the sessions an I/O thread keeps yet never behind a commit, a stop
// that lets requests in progress finish, /healthz and /metrics, and the settings file.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "server/Config.h"
#include "server/http/FormBody.h"
#include "server/http/HttpServer.h"
#include "server/http/Reply.h"
#include "server/http/StaticFiles.h"
#include "server/store/Store.h"
#include "tests/unit/ServerTestClient.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using pqserver::HttpRequest;
using pqserver::HttpResponse;

// One malformed part makes the whole form fail; no fields are returned from the parts that were
// well formed.
TEST(ServerHttpTest, FormBodiesDecodeStrictly) {
  // An escaped %2B becomes a plus sign but a bare plus becomes a space, so base64 text survives
  // only if its pluses are escaped. A name without "=" counts as present with an empty value.
  auto fields = pqserver::FormBody::Parse("reqBody=ab%2B%2Fc%3D%3D&x=a+b&empty=&flag");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->at("reqBody"), "ab+/c==");
  EXPECT_EQ(fields->at("x"), "a b");
  EXPECT_EQ(fields->at("empty"), "");
  EXPECT_EQ(fields->at("flag"), "");
  EXPECT_TRUE(pqserver::FormBody::Parse(""));
  // In turn: an escape with no digits, one with a single digit, one with a digit that is not
  // hexadecimal, a name given twice, and a broken escape in a name instead of a value.
  for (const char* bad : {"a=%", "a=%4", "a=%G1", "a=1&a=2", "%zz=1"}) {
    EXPECT_FALSE(pqserver::FormBody::Parse(bad)) << bad;
  }
}

// The game reads replies by these exact members; stored replies are compared as text.
TEST(ServerHttpTest, RepliesAreWrittenInTheOneShape) {
  using pqserver::Reply;
  // The ordered type keeps members as inserted. The default nlohmann::json would sort them and
  // write "a" before "b", which would break a comparison as text.
  nlohmann::ordered_json data = {{"b", 1}, {"a", "x"}};
  EXPECT_EQ(Reply::SuccessBody(data), R"({"code":1,"message":"success","data":{"b":1,"a":"x"}})");
  // Null data is written as an empty object, so "data" is an object in both kinds of reply.
  EXPECT_EQ(Reply::SuccessBody(nullptr), R"({"code":1,"message":"success","data":{}})");
  EXPECT_EQ(Reply::RefusalBody("No."), R"({"code":0,"message":"No.","data":{}})");
  EXPECT_EQ(Reply::RefusalBody("No.", data), R"({"code":0,"message":"No.","data":{"b":1,"a":"x"}})");
}

TEST(ServerHttpTest, StaticFilesNeverLeaveTheirDirectory) {
  // The file outside lies right beside the served directory, so a single ".." would reach it, and
  // the link leads to it from within.
  pqtest::ScratchDir dir;
  std::filesystem::create_directories(dir / "web" / "sub");
  pqtest::WriteBytes(dir / "web" / "index.html", "<p>hi</p>");
  pqtest::WriteBytes(dir / "web" / "sub" / "a.png", "png");
  pqtest::WriteBytes(dir / "web" / ".secret", "hidden");
  pqtest::WriteBytes(dir / "outside.txt", "outside");
  std::filesystem::create_symlink(dir / "outside.txt", dir / "web" / "link.txt");
  pqserver::StaticFiles files("/gift/", dir / "web");

  // Results are compared with canonical paths because the scratch directory may itself be reached
  // through a link.
  EXPECT_EQ(files.Resolve("/gift/index.html"), std::filesystem::canonical(dir / "web" / "index.html"));
  EXPECT_EQ(files.Resolve("/gift/"), std::filesystem::canonical(dir / "web" / "index.html"));
  EXPECT_EQ(files.Resolve("/gift/sub/a.png"), std::filesystem::canonical(dir / "web" / "sub" / "a.png"));
  // Besides the ways out of the directory, this list holds paths that must not resolve for other
  // reasons: a dot file, an empty segment, a subdirectory with and without its slash, an escaped
  // NUL, a backslash, a missing file and another prefix. Only the root of the prefix falls back to
  // index.html.
  for (const char* path : {"/gift/../outside.txt", "/gift/sub/../../outside.txt", "/gift/%2e%2e/outside.txt",
                           "/gift/.secret", "/gift//index.html", "/gift/sub/", "/gift/link.txt", "/gift/index.html%00",
                           "/gift/sub\\a.png", "/gift/missing.png", "/other/index.html", "/gift/sub"}) {
    EXPECT_FALSE(files.Resolve(path)) << path;
  }
  HttpRequest request;
  request.method = "GET";
  request.path = "/gift/sub/a.png";
  HttpResponse ok = files.Serve(request);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.contentType, "image/png");
  EXPECT_EQ(ok.body, "png");
  request.path = "/gift/../outside.txt";
  // A path that leads outside gets the same 404 as a missing file, so the reply does not tell
  // whether something exists there.
  EXPECT_EQ(files.Serve(request).status, 404);
  request.method = "POST";
  request.path = "/gift/index.html";
  // The file exists, so only the method can be the cause of this refusal.
  EXPECT_EQ(files.Serve(request).status, 405);
}

TEST(ServerHttpTest, TheServerAnswersHealthMetricsThePageAndTheIcons) {
  pqtest::TestServer server;
  ASSERT_TRUE(server.Running());
  unsigned short port = server.Port();

  pqtest::HttpResult health = pqtest::HttpCall(port, "GET", "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");

  // The query must be split off before the path is looked up, or no file would match.
  pqtest::HttpResult page = pqtest::HttpCall(port, "GET", "/gift/index.html?uid=100001");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
  for (const char* link : {"pebblequest://spin", "pebblequest://login", "pebblequest://task", "pebblequest://webgf"}) {
    EXPECT_NE(page.body.find(link), std::string::npos) << link;
  }
  for (const char* icon : {"/icons/gold.png", "/icons/diamond.png", "/icons/lives.png"}) {
    pqtest::HttpResult r = pqtest::HttpCall(port, "GET", icon);
    EXPECT_EQ(r.status, 200) << icon;
    EXPECT_EQ(r.contentType, "image/png");
    // The first byte of a PNG file is not a letter, so the name starts at offset 1.
    EXPECT_EQ(r.body.substr(1, 3), "PNG") << icon;
  }
  pqtest::HttpResult gif = pqtest::HttpCall(port, "GET", "/gift/gift.gif");
  EXPECT_EQ(gif.body.substr(0, 6), "GIF89a");
  // The same rule as in the StaticFiles test, now through the running server and for both
  // prefixes, once with plain dots and once with escaped ones.
  EXPECT_EQ(pqtest::HttpCall(port, "GET", "/icons/../../rules.json").status, 404);
  EXPECT_EQ(pqtest::HttpCall(port, "GET", "/gift/%2e%2e/rules.json").status, 404);

  // The addresses the economy hands out point at this server's own files.
  pqtest::GameClient client = server.Client();
  std::string token = client.AuthDevice("\"device-icons\"")["data"].value("token", "");
  nlohmann::json wheel = client.Get("/levelGame/bigTurntable/items", token).Json();
  std::string icon = wheel["data"]["items"][0].value("icon", "");
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  // This must be fatal: an icon address shorter than the base would make the substr() below throw.
  ASSERT_EQ(icon.substr(0, base.size()), base) << icon;
  EXPECT_EQ(pqtest::HttpCall(port, "GET", icon.substr(base.size())).status, 200);

  std::string metrics = pqtest::MetricsCall(port).body;
  // The counts are exact, so they depend on the calls above: /healthz and /auth/device have been
  // requested once each. Another call to either in this test would change the numbers. The code
  // label is empty for /healthz because its plain "ok" carries no code.
  EXPECT_NE(metrics.find("pq_requests_total{path=\"/healthz\",status=\"200\",code=\"\"} 1"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("pq_requests_total{path=\"/auth/device\",status=\"200\",code=\"1\"} 1"), std::string::npos);
  // The +Inf bucket counts all observations whatever their duration, so 1 holds however slow the
  // machine is.
  EXPECT_NE(metrics.find("pq_request_duration_seconds_bucket{path=\"/auth/device\",le=\"+Inf\"} 1"), std::string::npos);
  EXPECT_NE(metrics.find("# TYPE pq_request_duration_seconds histogram"), std::string::npos);
}

// A bare server with a handler of the test's own.
struct BareServer {
  // Without an inline handler an empty function goes to Start(). Handlers often capture locals of
  // the test by reference, so those locals must be declared before the server: they are then
  // destroyed after it, when no server thread can call the handler any more.
  explicit BareServer(pqserver::HttpHandler handler, pqserver::HttpServerOptions options = {},
                      pqserver::HttpInlineHandler inlineHandler = {})
      : http(options) {
    std::string error;
    EXPECT_TRUE(http.Bind("127.0.0.1", 0, error)) << error;
    http.Start(std::move(handler), std::move(inlineHandler));
  }
  pqserver::HttpServer http;
};

// Gives the size of the body instead of its text, which is enough to show that the whole body
// arrived.
HttpResponse Echo(const HttpRequest& request) {
  HttpResponse r;
  r.contentType = "text/plain";
  r.body = request.method + " " + request.target + " " + std::to_string(request.body.size());
  return r;
}

TEST(ServerHttpTest, KeepAliveBodyLimitAndContinue) {
  pqserver::HttpServerOptions options;
  // The limit lies between the two bodies sent below, 5 bytes and 4096 bytes.
  options.maxBodyBytes = 1024;
  BareServer server(Echo, options);
  unsigned short port = server.http.BoundPort();

  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.expires_after(std::chrono::seconds(10));
  stream.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  // Each read on this stream must use this same buffer, since a read may take in bytes that belong
  // to the next reply.
  beast::flat_buffer buffer;
  // Two requests on one connection.
  for (int i = 0; i < 2; ++i) {
    http::request<http::string_body> request(http::verb::get, "/n" + std::to_string(i), 11);
    request.set(http::field::host, "x");
    http::write(stream, request);
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    EXPECT_EQ(response.body(), "GET /n" + std::to_string(i) + " 0");
    EXPECT_TRUE(response.keep_alive());
  }
  // The client's HTTP library may wait for "100 Continue" before sending a body.
  std::string head = "POST /c HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n";
  // Written by hand so that the head goes out alone. The five bytes it announces are held back
  // until the interim reply has been read.
  net::write(stream, net::buffer(head));
  // An interim reply has a head and no body, so only a header is read here. The final reply comes
  // as a separate message and needs an object of its own.
  http::response_parser<http::empty_body> interim;
  http::read_header(stream, buffer, interim);
  EXPECT_EQ(interim.get().result(), http::status::continue_);
  net::write(stream, net::buffer(std::string("hello")));
  http::response<http::string_body> continued;
  http::read(stream, buffer, continued);
  EXPECT_EQ(continued.body(), "POST /c 5");

  // A body over the limit is refused before it is read, in the reply shape.
  http::request<http::string_body> big(http::verb::post, "/big", 11);
  big.set(http::field::host, "x");
  big.body() = std::string(4096, 'x');
  // Sets Content-Length to 4096, so the head alone tells the server that the body is too large.
  big.prepare_payload();
  http::write(stream, big);
  http::response<http::string_body> refused;
  http::read(stream, buffer, refused);
  EXPECT_EQ(refused.result_int(), 413u);
  EXPECT_EQ(nlohmann::json::parse(refused.body()).value("code", 1), 0);
  // The connection cannot be reused: body bytes may still be on their way, and they would be taken
  // for the start of the next request.
  EXPECT_FALSE(refused.keep_alive());

  // Garbage is answered with 400 and the connection closed.
  pqtest::HttpResult after = pqtest::HttpCall(port, "GET", "/still-serving");
  // Made over a new connection, this shows that the refusal ended one connection and not the
  // server.
  EXPECT_EQ(after.body, "GET /still-serving 0");
  beast::tcp_stream raw(ioc);
  raw.expires_after(std::chrono::seconds(10));
  raw.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  // The blank line completes the head, so the answer comes from parsing it and not from a timeout.
  net::write(raw, net::buffer(std::string("NOT HTTP AT ALL\r\n\r\n")));
  http::response<http::string_body> bad;
  beast::flat_buffer rawBuffer;
  http::read(raw, rawBuffer, bad);
  EXPECT_EQ(bad.result_int(), 400u);
}

TEST(ServerHttpTest, AStalledClientIsCutOffAfterTheReadTimeout) {
  pqserver::HttpServerOptions options;
  options.headTimeout = std::chrono::seconds(1);
  BareServer server(Echo, options);
  net::io_context ioc;
  net::ip::tcp::socket socket(ioc);
  socket.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), server.http.BoundPort()));
  // The head breaks off inside a field name, so the server cannot start on the request and can
  // only wait for more.
  net::write(socket, net::buffer(std::string("GET /slow HTTP/1.1\r\nHo")));  // and nothing more
  auto started = std::chrono::steady_clock::now();
  char byte;
  beast::error_code ec;
  // Blocks until the server acts. A close gives an error here, whether as end of stream or as a
  // reset; a reply would give none.
  socket.read_some(net::buffer(&byte, 1), ec);
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(ec) << "the server closes the connection";
  // The timeout is one second. The upper bound leaves room for a slow machine, and the lower one
  // rules out a server that hangs up at once. It is below a full second because the server's clock
  // may start before this one does.
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_GE(waited, std::chrono::milliseconds(500));
}

TEST(ServerHttpTest, SlowHandlersRunOnWorkersAndStopLetsThemFinish) {
  std::atomic<int> slowStarted{0};
  pqserver::HttpServerOptions options;
  // With one I/O thread, a handler running on it would hold up all other connections. Three
  // workers leave one free even while both slow requests are running.
  options.ioThreads = 1;
  options.workers = 3;
  auto server = std::make_unique<BareServer>(
      [&](const HttpRequest& request) {
        if (request.path == "/slow") {
          // Counted before the sleep, so the waiting loops below go on only once the handler is
          // really running.
          ++slowStarted;
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        return Echo(request);
      },
      options);
  unsigned short port = server->http.BoundPort();

  // Written by the other thread and read only after join(), so it needs no lock. The same goes for
  // inFlight.
  pqtest::HttpResult slowReply;
  std::thread slow([&] { slowReply = pqtest::HttpCall(port, "GET", "/slow"); });
  while (slowStarted == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The single I/O thread is free while the slow request is being handled.
  auto started = std::chrono::steady_clock::now();
  // If the slow request held the I/O thread, this one would wait for most of its 1500 ms and miss
  // the limit of 1000 ms.
  EXPECT_EQ(pqtest::HttpCall(port, "GET", "/fast").body, "GET /fast 0");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));

  // An idle kept-alive connection does not hold up the stop.
  net::io_context ioc;
  // Connected but never sends a byte, so the stop has no request to wait for here.
  beast::tcp_stream idle(ioc);
  idle.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));

  pqtest::HttpResult inFlight;
  std::thread second([&] { inFlight = pqtest::HttpCall(port, "GET", "/slow"); });
  while (slowStarted < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  started = std::chrono::steady_clock::now();
  // Called as soon as the second slow handler has started, so most of its 1500 ms are still ahead.
  // The ten seconds allowed are far more than it needs, so a correct stop returns when the work is
  // done and not when the time is up.
  server->http.Stop(std::chrono::seconds(10));
  auto stopping = std::chrono::steady_clock::now() - started;
  slow.join();
  second.join();
  EXPECT_EQ(slowReply.body, "GET /slow 0");
  EXPECT_EQ(inFlight.status, 200);
  EXPECT_EQ(inFlight.body, "GET /slow 0") << "the request in progress at the stop was answered";
  EXPECT_LT(stopping, std::chrono::seconds(5)) << "well before the idle connection's timeout";
  // The idle connection must be gone as well, though the client never closed it.
  EXPECT_EQ(server->http.OpenConnections(), 0);
  EXPECT_FALSE(pqtest::HttpCall(port, "GET", "/after").connected) << "nothing listens after the stop";
}

TEST(ServerHttpTest, ConnectionsSpreadOverIoThreadsAndDeclinedRequestsGoToWorkers) {
  // Filled by the server's threads and read by the test. They are declared before the server
  // because its handlers refer to them until it is destroyed.
  std::mutex mutex;
  std::set<std::thread::id> ioSeen, workerSeen;
  pqserver::HttpServerOptions options;
  options.ioThreads = 3;
  options.workers = 2;
  // Called from several I/O and worker threads at once, hence the lock around the insert.
  auto note = [&](std::set<std::thread::id>& seen) {
    std::lock_guard lock(mutex);
    seen.insert(std::this_thread::get_id());
  };
  BareServer server(
      [&](const HttpRequest& request) {
        note(workerSeen);
        HttpResponse r = Echo(request);
        r.body += " worker";
        return r;
      },
      options,
      [&](const HttpRequest& request) -> std::optional<HttpResponse> {
        // Noted before the path is looked at, so requests that are then declined also count as
        // seen by the I/O thread.
        note(ioSeen);
        // An empty result declines the request, which then goes to the first handler on a worker.
        if (request.path.rfind("/worker", 0) == 0) return std::nullopt;
        if (request.path == "/throw") throw std::runtime_error("inline fault");
        HttpResponse r = Echo(request);
        r.body += " inline";
        return r;
      });
  EXPECT_EQ(server.http.IoThreads(), 3);
  unsigned short port = server.http.BoundPort();

  // Twelve kept-alive connections, each alternating requests answered inline and on a worker;
  // each one gets its own replies in order.
  net::io_context ioc;
  std::vector<std::unique_ptr<beast::tcp_stream>> streams;
  // One buffer per connection, because bytes read ahead on one stream belong to that stream alone.
  std::vector<beast::flat_buffer> buffers(12);
  for (int c = 0; c < 12; ++c) {
    streams.push_back(std::make_unique<beast::tcp_stream>(ioc));
    streams.back()->expires_after(std::chrono::seconds(10));
    streams.back()->connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  }
  // Even rounds are answered inline, odd ones on a worker, so each connection changes sides three
  // times.
  for (int round = 0; round < 4; ++round) {
    // All twelve requests are sent before the first reply is read, so the connections are busy at
    // the same time and a reply sent to the wrong one would show.
    for (int c = 0; c < 12; ++c) {
      std::string target = (round % 2 ? "/worker/" : "/inline/") + std::to_string(c) + "?r=" + std::to_string(round);
      http::request<http::string_body> request(http::verb::get, target, 11);
      request.set(http::field::host, "x");
      http::write(*streams[c], request);
    }
    for (int c = 0; c < 12; ++c) {
      http::response<http::string_body> response;
      http::read(*streams[c], buffers[c], response);
      // Connection and round make each target unique. In round 1, connection 3 must get "GET
      // /worker/3?r=1 0 worker".
      std::string target = (round % 2 ? "/worker/" : "/inline/") + std::to_string(c) + "?r=" + std::to_string(round);
      EXPECT_EQ(response.body(), "GET " + target + " 0" + (round % 2 ? " worker" : " inline"));
      EXPECT_TRUE(response.keep_alive());
      EXPECT_EQ(response[http::field::content_length], std::to_string(response.body().size()));
    }
  }
  {
    // The server is still running, so the sets are read under the same lock that guards the
    // inserts.
    std::lock_guard lock(mutex);
    EXPECT_EQ(ioSeen.size(), 3u) << "connections are dealt out to every I/O thread";
    EXPECT_GE(workerSeen.size(), 1u);
    // The two sets must not overlap: a worker handler run on an I/O thread would block the other
    // connections of that thread.
    for (const auto& id : workerSeen) EXPECT_EQ(ioSeen.count(id), 0u) << "declined requests run off the I/O threads";
  }

  // A fault in the inline handler is answered with 500 in the reply shape; the connection
  // stays usable.
  http::request<http::string_body> faulty(http::verb::get, "/throw", 11);
  faulty.set(http::field::host, "x");
  http::write(*streams[0], faulty);
  http::response<http::string_body> fault;
  http::read(*streams[0], buffers[0], fault);
  EXPECT_EQ(fault.result_int(), 500u);
  EXPECT_EQ(nlohmann::json::parse(fault.body()).value("code", 1), 0);
  // Version 10 stands for HTTP/1.0, where a connection closes after the reply unless the client
  // asks otherwise, so the header set below is what keeps it open.
  http::request<http::string_body> after(http::verb::get, "/inline/after", 10);
  after.set(http::field::host, "x");
  after.set(http::field::connection, "keep-alive");
  http::write(*streams[0], after);
  http::response<http::string_body> reply;
  http::read(*streams[0], buffers[0], reply);
  EXPECT_EQ(reply.body(), "GET /inline/after 0 inline");
  EXPECT_EQ(reply.version(), 10u);
  EXPECT_TRUE(reply.keep_alive()) << "an HTTP/1.0 client asking to keep the connection is told it is kept";
  // None of the twelve was lost, not even the one whose handler threw.
  EXPECT_EQ(server.http.OpenConnections(), 12);
}

// The quick GETs on one I/O thread answer from the session rows it read last while the
// database is unchanged; a commit from the server's own writer, from another connection in
// the process or from another process (the admin command) is seen by the very next GET.
TEST(ServerHttpTest, QuickGetsSeeEveryCommitAtOnce) {
  // With a single I/O thread, each GET meets the rows kept from the GET before it. With more
  // threads, a GET could land on one that had kept nothing, and a stale answer could go unnoticed.
  pqtest::TestServer server("sqlite", [](pqserver::ServerConfig& c) { c.ioThreads = 1; });
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();
  nlohmann::json auth = client.AuthDevice("\"device-commits\"");
  ASSERT_EQ(auth.value("code", -1), 1) << auth.dump();
  std::string uid = auth["data"]["userInfo"]["uid"];
  std::string token = auth["data"]["token"];
  const std::string lives = "/levelGame/physical/recovery";
  // A reply without a code gives -1, which matches neither success (1) nor refusal (0).
  auto code = [&](const std::string& path) { return client.Get(path, token).Json().value("code", -1); };

  // This first GET gives the thread rows to keep, and the next one must give the same text whether
  // they are reused or read again.
  std::string before = client.Get(lives, token).body;
  ASSERT_EQ(nlohmann::json::parse(before).value("code", -1), 1) << before;
  EXPECT_EQ(client.Get(lives, token).body, before) << "nothing changed, so the same reply";

  // The server's own writer: starting a level spends a life.
  nlohmann::json start = client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", uid, token).Json();
  ASSERT_EQ(start.value("code", -1), 1) << start.dump();
  // Checks with EXPECT because a lambda that returns a value cannot use ASSERT.
  auto livesLeft = [&] {
    nlohmann::json reply = client.Get(lives, token).Json();
    EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
    return reply["data"]["physicalStrengthInfo"].value("currentNum", -1);
  };
  const nlohmann::json info = nlohmann::json::parse(before)["data"]["physicalStrengthInfo"];
  // The expected number comes from the reply itself, not from the rules: with currentNum 5 and
  // lessPhysical 1 it would be 4. If both members were missing, the result would be -1 - 0 = -1,
  // and the next line stops the test.
  const int left = info.value("currentNum", -1) - info.value("lessPhysical", 0);
  ASSERT_GE(left, 0) << before;
  EXPECT_EQ(livesLeft(), left);

  // Another process.
  std::filesystem::path program = std::filesystem::canonical("/proc/self/exe").parent_path() / "pebblequest-server";
  // The admin command is a separate program, looked for in the directory of the running test, so
  // it has to be built first.
  ASSERT_TRUE(std::filesystem::exists(program)) << "build pebblequest-server first: " << program;
  std::string data = (server.Dir().Path() / "data").string();
  // std::system() returns only after the command has ended, so its commit is complete before the
  // next GET is sent. No wait or retry is needed, and adding one would hide a late answer.
  ASSERT_EQ(
      std::system((program.string() + " admin suspend " + uid + " --data-dir " + data + " >/dev/null 2>&1").c_str()),
      0);
  // Any code other than 1 will do: what matters is that the token accepted a moment ago no longer
  // works.
  EXPECT_NE(code(lives), 1) << "suspended by the admin command";
  ASSERT_EQ(
      std::system((program.string() + " admin restore " + uid + " --data-dir " + data + " >/dev/null 2>&1").c_str()),
      0);
  EXPECT_EQ(code(lives), 1) << "restored by the admin command";
  // Suspending and restoring must leave the number of lives alone.
  EXPECT_EQ(livesLeft(), left);

  // Another connection in this process deletes the player and so its session.
  std::string error;
  // A second store on the same directory, so the commit below does not pass through the store
  // object the server uses.
  auto other = pqserver::Store::Open("sqlite", server.Dir().Path() / "data", 1, error);
  ASSERT_TRUE(other) << error;
  other->Transact([&](pqserver::StoreTransaction& tx) { EXPECT_TRUE(tx.DeletePlayer(uid)); });
  nlohmann::json gone = client.Get(lives, token).Json();
  // Exactly 0 is required, so the token must be refused in the usual reply shape. The second path
  // shows that the refusal is not particular to the lives request.
  EXPECT_EQ(gone.value("code", -1), 0) << gone.dump();
  EXPECT_EQ(code("/levelGame/prop/getPropsNum"), 0);
}

TEST(ServerHttpTest, SettingsFileOverridesDefaultsAndRejectsMistakes) {
  pqserver::ServerConfig defaults;
  // Unless told otherwise, the server must use the same values as pq::CryptoSettings, or the two
  // sides could not read each other's messages.
  EXPECT_EQ(defaults.aesKey, pq::CryptoSettings{}.aesKey);
  EXPECT_EQ(defaults.aesIv, pq::CryptoSettings{}.aesIv);
  EXPECT_EQ(defaults.packageIdentifier, pq::CryptoSettings{}.packageIdentifier);

  // The second argument is the directory that relative paths start from: "data" becomes
  // "/srv/pq/data", while "/etc/keys.json" is absolute and stays as it is. A single string for
  // issuers is accepted and becomes a list of one.
  auto load = pqserver::Config::Parse(R"({
      "listen": "127.0.0.1:9000", "dataDir": "data", "db": "postgresql://u@h/db",
      "aesKey": "0123456789abcdef", "google": {"issuers": "https://accounts.google.com", "audience": "id",
      "jwksFile": "/etc/keys.json"}, "http": {"maxBodyBytes": 2048}})",
                                      "/srv/pq");
  ASSERT_TRUE(load.config) << load.error;
  EXPECT_EQ(load.config->listen, "127.0.0.1:9000");
  EXPECT_EQ(load.config->dataDir, "/srv/pq/data") << "relative to the settings file";
  EXPECT_EQ(load.config->google.jwksFile, "/etc/keys.json");
  EXPECT_EQ(load.config->google.issuers, std::vector<std::string>{"https://accounts.google.com"});
  EXPECT_EQ(load.config->maxBodyBytes, 2048u);
  // A setting that the file does not name keeps its default.
  EXPECT_EQ(load.config->aesIv, defaults.aesIv);
  // An empty string means that no mistake was found; otherwise the string describes the mistake.
  EXPECT_EQ(pqserver::Config::Validate(*load.config), "");

  struct Case {
    std::string text, mentions;
  };
  // The error must name the setting by its full dotted path, so that a mistake can be found in a
  // nested file. The cases are an unknown key, text for a number, a negative count, a wrong type
  // inside a map, JSON that is no object, and text that is no JSON.
  for (const Case& c : std::vector<Case>{{R"({"lisen": "x"})", "lisen"},
                                         {R"({"http": {"workers": "4"}})", "http.workers"},
                                         {R"({"http": {"workers": -1}})", "http.workers"},
                                         {R"({"google": {"pemKeys": {"k": 5}}})", "google.pemKeys"},
                                         {R"([1])", "JSON object"},
                                         {"{", "JSON object"}}) {
    auto bad = pqserver::Config::Parse(c.text, "/");
    EXPECT_FALSE(bad.config) << c.text;
    EXPECT_NE(bad.error.find(c.mentions), std::string::npos) << c.text << ": " << bad.error;
  }
  // Starts from the defaults, so the one changed setting is the only possible cause of the error.
  // The same is done for the address without a port below.
  pqserver::ServerConfig shortKey;
  shortKey.aesKey = "short";
  EXPECT_NE(pqserver::Config::Validate(shortKey), "");
  pqserver::ServerConfig badListen;
  badListen.listen = "localhost";
  EXPECT_NE(pqserver::Config::Validate(badListen), "");

  std::string host;
  // Starts at 1 so that the 0 expected below can only have been written by SplitListen().
  unsigned short port = 1;
  // The brackets keep the colons of an IPv6 address apart from the one before the port, and they
  // are removed from the host.
  EXPECT_TRUE(pqserver::Config::SplitListen("[::1]:0", host, port));
  EXPECT_EQ(host, "::1");
  EXPECT_EQ(port, 0);
  // Ports end at 65535. Stored unchecked in an unsigned short of 16 bits, 70000 would turn into
  // 4464, so the range must be tested before the value is narrowed.
  EXPECT_FALSE(pqserver::Config::SplitListen("127.0.0.1:70000", host, port));
}

}  // namespace
