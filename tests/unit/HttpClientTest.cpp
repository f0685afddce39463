// The HTTP transport against a scripted loopback server: what goes on the wire (form body,
// headers and their order), how outcomes fall into the three error classes, and that callbacks
// come only from Poll on the polling thread.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "net/HttpClient.h"
#include "tests/unit/FakeHttpServer.h"

namespace {

using pq::HttpClient;
using pq::HttpRequest;
using pq::HttpResponse;
using pq::HttpResult;
using pqtest::FakeHttpServer;
using pqtest::FakeReply;
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot stretch or shorten a
// measured span.
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Polls until `done` holds or `seconds` of real time have passed.
template <class Pred>
bool PollUntil(HttpClient& client, Pred done, double seconds = 5) {
  // The condition is tested before the time and before any poll, so one that already holds returns
  // true at once. A false return means time ran out, which can be up to one poll of 0.02 s past
  // the limit.
  auto start = Clock::now();
  while (!done()) {
    if (Since(start) > seconds) return false;
    client.Poll(0.02);
  }
  return true;
}

// A request with just an address and a time limit; it goes out as a GET unless the test then sets
// another method.
HttpRequest Get(std::string url, double timeout = 5) {
  HttpRequest r;
  r.url = std::move(url);
  r.timeoutSeconds = timeout;
  return r;
}

// Sends one request and waits for its outcome.
HttpResponse Exchange(HttpClient& client, HttpRequest request) {
  std::optional<HttpResponse> out;
  // Send returns 0 for a request it refuses to queue, and such a request never calls back, so a
  // nonzero id is checked before waiting.
  EXPECT_NE(0u, client.Send(std::move(request), [&](HttpResponse r) { out = std::move(r); }));
  EXPECT_TRUE(PollUntil(client, [&] { return out.has_value(); }));
  // With no outcome a default response is returned, so the caller's checks fail on its fields
  // instead of on an empty optional.
  return out.value_or(HttpResponse{});
}

TEST(HttpClientTest, FormEncodingLeavesOnlyUnreservedCharactersBare) {
  // Letters, digits and the four marks "-._~" pass unchanged.
  EXPECT_EQ("reqBody=AZaz09-._~", HttpClient::FormEncode({{"reqBody", "AZaz09-._~"}}));
  // The Base64 characters, the form's own separators, a space and UTF-8 bytes.
  EXPECT_EQ("reqBody=a%2Bb%2Fc%3D%3D&x%20y=%26%25%C3%A9",
            HttpClient::FormEncode({{"reqBody", "a+b/c=="}, {"x y", "&%\xC3\xA9"}}));
  // No fields give an empty body, with no stray separator.
  EXPECT_EQ("", HttpClient::FormEncode({}));
}

TEST(HttpClientTest, PostCarriesBodyAndHeadersInTheGivenOrder) {
  FakeHttpServer server;
  ASSERT_TRUE(server.ok());
  HttpClient client;
  HttpRequest post = Get(server.BaseUrl() + "/levelGame/x?a=1");
  post.method = HttpRequest::Method::Post;
  post.body = HttpClient::FormEncode({{"reqBody", "k+/="}});
  // The last header has an empty value on purpose. curl drops a header given as a name and colon
  // with nothing after it, so the client has to pass it in curl's special form for it to be sent.
  post.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                  {"token", "T1"},
                  {"rcs", "R1"},
                  {"platform", "2"},
                  {"reqID", "I1"},
                  {"reqTag", "G1"},
                  {"empty", ""}};
  HttpResponse reply = Exchange(client, post);
  EXPECT_EQ(HttpResult::Success, reply.result);
  EXPECT_EQ(200, reply.status);

  auto requests = server.Requests();
  ASSERT_EQ(1u, requests.size());
  const auto& r = requests[0];
  EXPECT_EQ("POST", r.method);
  EXPECT_EQ("/levelGame/x?a=1", r.target);
  EXPECT_EQ("reqBody=k%2B%2F%3D", r.body);
  EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type").value_or("?"));
  // The caller's type must replace the form type that curl puts on a POST, not travel beside it.
  EXPECT_EQ(1, r.HeaderCount("Content-Type"));
  // The fallback "?" tells a header that arrived empty from one that did not arrive.
  EXPECT_EQ("", r.Header("empty").value_or("?"));
  // curl can add "Expect: 100-continue" to a POST and then hold the body back until the server
  // answers.
  EXPECT_FALSE(r.Header("Expect").has_value());
  std::vector<int> order;
  for (const char* name : {"Content-Type", "token", "rcs", "platform", "reqID", "reqTag", "empty"})
    order.push_back(r.HeaderIndex(name));
  // Each position must be greater than the one before, so the check covers order and also rules
  // out two names at one place.
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << "header " << i;
  // As the positions rise strictly, a first one of at least 0 means that all the headers were
  // found.
  EXPECT_GE(order[0], 0);
}

TEST(HttpClientTest, OnlyTheGivenHeadersAreAdded) {
  FakeHttpServer server;
  HttpClient client;
  HttpRequest post = Get(server.BaseUrl() + "/p");
  post.method = HttpRequest::Method::Post;
  post.body = "x=1";
  // The two exchanges run one after the other, so the first recorded request is the POST and the
  // second the GET.
  Exchange(client, post);
  Exchange(client, Get(server.BaseUrl() + "/g"));
  auto requests = server.Requests();
  ASSERT_EQ(2u, requests.size());
  // curl would add a form Content-Type to a POST on its own; the caller named none.
  EXPECT_FALSE(requests[0].Header("Content-Type").has_value());
  EXPECT_EQ("x=1", requests[0].body);
  EXPECT_EQ("GET", requests[1].method);
  EXPECT_TRUE(requests[1].body.empty());
  for (const auto& r : requests) {
    EXPECT_FALSE(r.Header("token").has_value());
    EXPECT_FALSE(r.Header("Expect").has_value());
  }
}

TEST(HttpClientTest, HeaderTextThatCouldSplitTheRequestIsRefused) {
  FakeHttpServer server;
  HttpClient client;
  bool called = false;
  // A line break in a value could start a header of its own. A name with a space or colon, or an
  // empty name, would change how the line is read.
  for (auto header : std::vector<std::pair<std::string, std::string>>{
           {"token", "abc\r\nX-Admin: 1"}, {"token", "a\nb"}, {"to ken", "v"}, {"", "v"}, {"a:b", "v"}}) {
    HttpRequest r = Get(server.BaseUrl() + "/x");
    r.headers = {header};
    // Refusal shows in the return value alone: 0, with no callback then or later.
    EXPECT_EQ(0u, client.Send(r, [&](HttpResponse) { called = true; })) << header.first;
  }
  EXPECT_FALSE(client.busy());
  // One poll gives a request that was queued after all the chance to go out before the server's
  // count is checked.
  client.Poll(0.1);
  EXPECT_FALSE(called);
  EXPECT_EQ(0u, server.RequestCount());
}

// One reply, or a port with nobody listening, and what the client must make of it. The expected
// status is 0 where no HTTP reply arrived.
struct OutcomeCase {
  const char* name;
  FakeReply reply;
  bool refusedPort = false;
  double timeout = 5;
  size_t maxBody = 1 << 20;
  HttpResult expected;
  long status;
  std::string body;  // expected body as delivered
};

TEST(HttpClientTest, OutcomesFallIntoTheThreeErrorClasses) {
  // The header promises gzip but the body is plain text, so decoding fails after the status has
  // arrived. That is why this case expects a data error together with status 200.
  FakeReply gzipBroken = FakeReply::Status(200, "this is not gzip data at all");
  gzipBroken.headers = {{"Content-Encoding", "gzip"}};
  // An error status keeps its body, and a body over the limit is cut: of 5000 bytes with a limit
  // of 1000, the first 1000 are delivered.
  std::vector<OutcomeCase> cases = {
      {"ok", FakeReply::Status(200, "hello"), false, 5, 1 << 20, HttpResult::Success, 200, "hello"},
      {"not json is still a success", FakeReply::Status(200, "<html>"), false, 5, 1 << 20, HttpResult::Success, 200,
       "<html>"},
      {"404", FakeReply::Status(404, "missing"), false, 5, 1 << 20, HttpResult::ProtocolError, 404, "missing"},
      {"500 with a JSON body", FakeReply::Status(500, R"({"code":1})"), false, 5, 1 << 20, HttpResult::ProtocolError,
       500, R"({"code":1})"},
      {"connection refused", FakeReply{}, true, 5, 1 << 20, HttpResult::ConnectionError, 0, ""},
      {"closed without a reply", FakeReply::Close(), false, 5, 1 << 20, HttpResult::ConnectionError, 0, ""},
      {"time-out", FakeReply::Hang(), false, 0.3, 1 << 20, HttpResult::ConnectionError, 0, ""},
      {"undecodable body", gzipBroken, false, 5, 1 << 20, HttpResult::DataProcessingError, 200, ""},
      {"body over the limit", FakeReply::Status(200, std::string(5000, 'x')), false, 5, 1000,
       HttpResult::DataProcessingError, 200, std::string(1000, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    pqtest::ClosedPort closed;
    // The scripted reply goes unused in the refused case, where the request is sent to the closed
    // port instead.
    server.Script(c.reply);
    HttpClient client;
    HttpRequest request = Get((c.refusedPort ? closed.BaseUrl() : server.BaseUrl()) + "/x", c.timeout);
    request.maxBodyBytes = c.maxBody;
    auto start = Clock::now();
    HttpResponse reply = Exchange(client, request);
    double took = Since(start);
    // Compared by name, so that a failure prints the error class in words.
    EXPECT_EQ(pq::ToString(c.expected), std::string(pq::ToString(reply.result)));
    EXPECT_EQ(c.status, reply.status);
    EXPECT_EQ(c.body, reply.body);
    if (c.expected != HttpResult::Success) {
      EXPECT_FALSE(reply.error.empty());
    }
    // The request's limit is 0.3 s. The lower bound shows that the client did wait; the upper one,
    // well under the usual 5 s, shows that this request's own limit was used.
    if (c.reply.kind == FakeReply::Kind::Hang) {
      EXPECT_GE(took, 0.25);
      EXPECT_LT(took, 3.0);
    }
    EXPECT_FALSE(client.busy());
  }
}

TEST(HttpClientTest, OnlyWebSchemesAreFetched) {
  HttpClient client;
  // Unlike a bad header, a scheme that is not allowed passes Send and is reported through the
  // callback as a connection error.
  HttpResponse reply = Exchange(client, Get("file:///etc/hostname"));
  EXPECT_EQ(HttpResult::ConnectionError, reply.result);
  EXPECT_TRUE(reply.body.empty());
}

TEST(HttpClientTest, RedirectsAreFollowed) {
  FakeHttpServer server;
  FakeReply moved = FakeReply::Status(302, "");
  moved.headers = {{"Location", server.BaseUrl() + "/there"}};
  // Scripted replies are used up in order: the redirect answers "/here" and the 200 answers the
  // request that follows it.
  server.Script(moved);
  server.Script(FakeReply::Status(200, "arrived"));
  HttpClient client;
  HttpResponse reply = Exchange(client, Get(server.BaseUrl() + "/here"));
  // The caller gets one outcome, that of the last reply; the 302 itself is not reported.
  EXPECT_EQ(HttpResult::Success, reply.result);
  EXPECT_EQ("arrived", reply.body);
  auto requests = server.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("/there", requests[1].target);
}

TEST(HttpClientTest, CallbacksRunOnlyInsidePollOnThePollingThread) {
  FakeHttpServer server;
  HttpClient client;
  bool inPoll = false;
  int calls = 0;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 3; ++i)
    client.Send(Get(server.BaseUrl() + "/r" + std::to_string(i)), [&](HttpResponse r) {
      // The flag is raised only around the Poll call below, so a callback from Send, from a
      // destructor or from between polls would fail here.
      EXPECT_TRUE(inPoll);
      EXPECT_EQ(HttpResult::Success, r.result);
      threads.push_back(std::this_thread::get_id());
      ++calls;
    });
  // Nothing moves without Poll: no request reaches the server, no callback runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Send only queues: after 0.2 s without a poll the server has seen nothing, though the client
  // already counts as busy.
  EXPECT_EQ(0u, server.RequestCount());
  EXPECT_EQ(0, calls);
  EXPECT_TRUE(client.busy());

  auto start = Clock::now();
  while (calls < 3 && Since(start) < 5) {
    inPoll = true;
    client.Poll(0.02);
    inPoll = false;
  }
  EXPECT_EQ(3, calls);
  // The ids were noted inside the callbacks, so they show which thread ran each one.
  for (auto id : threads) EXPECT_EQ(std::this_thread::get_id(), id);
  EXPECT_FALSE(client.busy());
  // Once delivered, nothing is delivered twice.
  client.Poll(0.05);
  EXPECT_EQ(3, calls);
}

TEST(HttpClientTest, RequestsRunSideBySide) {
  FakeHttpServer server;
  // The reply depends on the path and not on the order of arrival, as requests sent side by side
  // may reach the server in any order.
  server.SetHandler([](const pqtest::FakeRequest& r) {
    FakeReply reply = FakeReply::Status(200, r.target);
    reply.delaySeconds = r.target == "/slow" ? 0.5 : r.target == "/mid" ? 0.25 : 0;
    return reply;
  });
  HttpClient client;
  std::vector<std::string> order;
  for (const char* path : {"/slow", "/mid", "/fast"})
    client.Send(Get(server.BaseUrl() + path), [&](HttpResponse r) { order.push_back(r.body); });
  // Requests count as pending from Send on, before the first poll.
  EXPECT_EQ(3u, client.pending());
  auto start = Clock::now();
  PollUntil(client, [&] { return order.size() == 3; });
  // They were sent slowest first. Handled one at a time they would finish in that order, so the
  // reverse order shows that they overlapped.
  EXPECT_EQ((std::vector<std::string>{"/fast", "/mid", "/slow"}), order);
  // Side by side, the three take about as long as the slowest.
  EXPECT_LT(Since(start), 0.5 + 0.25 + 0.2);
}

TEST(HttpClientTest, PollWaitsAtMostItsLimitAndReturnsOnDelivery) {
  FakeHttpServer server;
  server.Script(FakeReply::Hang());
  FakeReply late = FakeReply::Status(200, "late");
  late.delaySeconds = 0.1;
  server.Script(late);
  HttpClient client;
  // A request may be sent without a callback; its outcome is then simply not reported.
  client.Send(Get(server.BaseUrl() + "/hang", 5), nullptr);
  auto start = Clock::now();
  // Nothing can be delivered, so this waits about its full limit. It also gets the hanging request
  // to the server first, where it takes the first scripted reply and leaves the second for
  // "/late".
  client.Poll(0.2);
  double waited = Since(start);
  EXPECT_GE(waited, 0.18);
  EXPECT_LT(waited, 1.0);

  bool delivered = false;
  client.Send(Get(server.BaseUrl() + "/late", 5), [&](HttpResponse) { delivered = true; });
  start = Clock::now();
  while (!delivered && Since(start) < 3) client.Poll(2.0);
  EXPECT_TRUE(delivered);
  // The reply is due after 0.1 s and a single poll may wait 2 s, so staying under 1.5 s shows that
  // Poll returns on delivery instead of using up its limit.
  EXPECT_LT(Since(start), 1.5);
  EXPECT_TRUE(client.busy());  // the hanging request is still out
  // Poll without a wait never blocks.
  start = Clock::now();
  client.Poll(0);
  EXPECT_LT(Since(start), 0.1);
}

TEST(HttpClientTest, CancelledAndAbandonedRequestsNeverCallBack) {
  FakeHttpServer server;
  FakeReply slow = FakeReply::Status(200, "slow");
  slow.delaySeconds = 0.2;
  server.SetDefault(slow);
  // Declared outside the client's scope, so that a callback made while the client is destroyed
  // would still be counted.
  int calls = 0;
  {
    HttpClient client;
    auto id = client.Send(Get(server.BaseUrl() + "/a"), [&](HttpResponse) { ++calls; });
    // Long enough to send the request, but shorter than the reply's 0.2 s delay, so the cancel
    // hits a request under way.
    client.Poll(0.05);
    client.Cancel(id);
    EXPECT_FALSE(client.busy());
    client.Cancel(id);  // twice is harmless
    // This limit is longer than the reply's delay, leaving room for an answer to the cancelled
    // request to show up as a callback.
    client.Poll(0.4);
    client.Send(Get(server.BaseUrl() + "/b"), [&](HttpResponse) { ++calls; });
    client.Poll(0.05);
  }  // destroyed with /b in flight
  EXPECT_EQ(0, calls);
}

TEST(HttpClientTest, BytesArriveUnchanged) {
  FakeHttpServer server;
  std::string bytes;
  // All 256 byte values, the zero byte first: code that took the body for a C string would deliver
  // nothing, and any change of line ends or character set would show.
  for (int i = 0; i < 256; ++i) bytes += char(i);
  bytes += bytes;
  FakeReply image = FakeReply::Status(200, bytes);
  image.headers = {{"Content-Type", "image/png"}};
  server.Script(image);
  HttpClient client;
  HttpResponse reply = Exchange(client, Get(server.BaseUrl() + "/icon.png"));
  ASSERT_EQ(HttpResult::Success, reply.result);
  std::vector<std::uint8_t> expected(bytes.begin(), bytes.end());
  EXPECT_EQ(expected, reply.Bytes());
}

TEST(HttpClientTest, AThrowingCallbackIsContainedAndReleasesItsRequest) {
  // The error is expected, so it is kept off the console while the sink below collects it.
  engine::Log::SetConsoleEnabled(false);
  std::vector<std::string> errors;
  int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view line) {
    if (level == engine::LogLevel::Error) errors.emplace_back(line);
  });
  FakeHttpServer server;
  HttpClient client;
  int other = 0;
  // The exception must not leave Poll, or it would end the test here and leave the other request
  // undelivered.
  client.Send(Get(server.BaseUrl() + "/a"), [](HttpResponse) { throw std::runtime_error("handler broke"); });
  client.Send(Get(server.BaseUrl() + "/b"), [&](HttpResponse) { ++other; });
  // Waits for the client to be idle and not for a callback, since the request whose handler throws
  // has to be released as well.
  PollUntil(client, [&] { return !client.busy(); });
  // Removed before the checks: an ASSERT that fails returns at once, and the sink would be left
  // pointing to a local list that no longer exists.
  engine::Log::RemoveSink(sink);
  engine::Log::SetConsoleEnabled(true);
  EXPECT_EQ(1, other);
  EXPECT_EQ(0u, client.pending());
  // Exactly one error line, which must carry the exception's own text.
  ASSERT_EQ(1u, errors.size());
  EXPECT_NE(std::string::npos, errors[0].find("handler broke"));
}

}  // namespace
