// Where a request ends: raw bytes sent over one connection, with a second request hidden after
// a first one whose length a proxy in front could read differently. Whatever the first one's
// shape, the hidden one is never answered; a request whose length is clear keeps the
// connection alive for the next one.
#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <vector>

#include "server/http/HttpServer.h"
#include "tests/unit/ServerTestClient.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using pqserver::HttpRequest;
using pqserver::HttpResponse;

// A complete GET without a body, appended to the first request of each exchange. If the server
// ends the first request in the wrong place and keeps reading, these bytes can be parsed as a
// request of their own and show up as a second answer.
constexpr std::string_view kHidden = "GET /hidden HTTP/1.1\r\nHost: x\r\n\r\n";

// Port 0 lets the system pick a free port, which the tests then read with BoundPort(). The reply
// repeats method, target and body, so a test can tell from it which bytes the server took as the
// body. The bind is checked with EXPECT because gtest's ASSERT macros cannot be used in a
// constructor.
struct EchoServer {
  EchoServer() {
    std::string error;
    EXPECT_TRUE(http.Bind("127.0.0.1", 0, error)) << error;
    http.Start([](const HttpRequest& request) {
      HttpResponse r;
      r.contentType = "text/plain";
      r.body = request.method + " " + request.target + " " + request.body;
      return r;
    });
  }
  // Inside this struct the name hides the namespace alias http.
  pqserver::HttpServer http;
};

struct Answer {
  int status;
  std::string body;
  // What the reply announces about the connection; Exchange::closed records what then happened to
  // the socket.
  bool close;
};

struct Exchange {
  std::vector<Answer> answers;
  bool closed = false;  // the server ended the connection
};

// Sends `bytes` at once and reads whatever comes back until the server closes or a second of
// silence passes.
Exchange Send(unsigned short port, std::string_view bytes) {
  net::io_context loop;
  tcp::socket socket(loop);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  // One write, so the hidden request can already be in the server's buffer while the first is
  // being handled.
  net::write(socket, net::buffer(bytes.data(), bytes.size()));
  std::string received;
  Exchange out;
  for (;;) {
    // A plain read would block for good on a connection kept alive. The wait starts anew after
    // each chunk, so it limits silence, not the whole exchange. A close by the server also wakes
    // poll, and read_some then reports it.
    pollfd readable{socket.native_handle(), POLLIN, 0};
    if (poll(&readable, 1, 1000) <= 0) break;  // silence: the connection is still open
    char chunk[4096];
    beast::error_code ec;
    std::size_t n = socket.read_some(net::buffer(chunk), ec);
    received.append(chunk, n);
    if (ec) {
      out.closed = true;
      break;
    }
  }
  std::string_view rest = received;
  // Replies may lie back to back in the received bytes, so each gets a new parser, and what put()
  // does not use starts the next one.
  while (!rest.empty()) {
    http::response_parser<http::string_body> parser;
    parser.eager(true);
    beast::error_code ec;
    while (!ec && !parser.is_done() && !rest.empty())
      rest.remove_prefix(parser.put(net::buffer(rest.data(), rest.size()), ec));
    // A reply cut short ends here, and so does one whose end is marked only by the close, as the
    // parser is never told of the end of the stream. The break is needed because after an error
    // nothing ensures that the rest gets shorter.
    if (!parser.is_done()) {
      ADD_FAILURE() << "unreadable reply bytes: " << received;
      break;
    }
    out.answers.push_back({int(parser.get().result_int()), parser.get().body(), !parser.get().keep_alive()});
  }
  return out;
}

TEST(ServerFramingTest, AmbiguousLengthsAreRefusedAndTheBytesAfterThemNeverAnswered) {
  EchoServer server;
  struct Case {
    const char* shape;
    std::string head;  // the first request's head lines after the request line
    std::string body;
    int status;
  };
  const std::string chunkedHello = "5\r\nhello\r\n0\r\n\r\n";
  // 501 is expected where chunked comes last, so the end could be found, but an unknown coding
  // stands before it; the other shapes expect 400. Example for "chunked after a length": a reader
  // going by the length of 5 takes "5\r\nhe" as the body, while one going by the chunks reads up
  // to the empty last chunk.
  const std::vector<Case> cases = {
      {"a coding that is not chunked", "Transfer-Encoding: gzip\r\n", "", 400},
      {"chunked, then another coding", "Transfer-Encoding: chunked, gzip\r\n", chunkedHello, 400},
      {"chunked twice in one line", "Transfer-Encoding: chunked, chunked\r\n", chunkedHello, 400},
      {"chunked twice over two lines", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunkedHello,
       400},
      {"an empty coding list", "Transfer-Encoding: \r\n", "", 400},
      {"a list of nothing but commas", "Transfer-Encoding: , ,\r\n", "", 400},
      {"identity", "Transfer-Encoding: identity\r\n", "", 400},
      {"a parameter on chunked", "Transfer-Encoding: chunked;x=1\r\n", chunkedHello, 400},
      {"chunked inside quotes", "Transfer-Encoding: \"chunked\"\r\n", chunkedHello, 400},
      {"an unknown coding before chunked", "Transfer-Encoding: gzip, chunked\r\n", chunkedHello, 501},
      {"an unknown coding before chunked over two lines", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
       chunkedHello, 501},
      {"a coding that is not chunked beside a length", "Transfer-Encoding: gzip\r\nContent-Length: 5\r\n", "hello",
       400},
      {"chunked after a length", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", chunkedHello, 400},
      {"a length after chunked", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", chunkedHello, 400},
      {"space before the colon", "Transfer-Encoding : chunked\r\n", chunkedHello, 400},
      {"two different lengths", "Content-Length: 5\r\nContent-Length: 6\r\n", "hello!", 400},
      {"a list of different lengths", "Content-Length: 5, 6\r\n", "hello!", 400},
      {"a signed length", "Content-Length: +5\r\n", "hello", 400},
      {"a length in hexadecimal", "Content-Length: 0x5\r\n", "hello", 400},
      {"a chunk size that is not hexadecimal", "Transfer-Encoding: chunked\r\n", "zz\r\nhello\r\n0\r\n\r\n", 400},
  };
  // Each case opens its own connection, since a refusal ends it, but all share one server, which
  // must go on serving after each refusal.
  for (const Case& c : cases) {
    std::string bytes = "POST /first HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n" + c.body + std::string(kHidden);
    Exchange got = Send(server.http.BoundPort(), bytes);
    EXPECT_EQ(got.answers.size(), 1u) << c.shape
                                      << ", also answered: " << (got.answers.size() > 1 ? got.answers[1].body : "");
    if (got.answers.empty()) continue;
    EXPECT_EQ(got.answers[0].status, c.status) << c.shape << ": " << got.answers[0].body;
    // With exceptions off, text that is not JSON gives a discarded value, which is no object. A
    // missing "code" reads as 1 and fails as well.
    auto reply = nlohmann::json::parse(got.answers[0].body, nullptr, false);
    EXPECT_TRUE(reply.is_object() && reply.value("code", 1) == 0) << c.shape << ": not the refusal shape";
    EXPECT_TRUE(got.answers[0].close) << c.shape;
    EXPECT_TRUE(got.closed) << c.shape;
  }

  // HTTP/1.0 has no transfer codings: even a well-formed chunked body is not trusted there.
  Exchange old = Send(server.http.BoundPort(), "POST /first HTTP/1.0\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                                   chunkedHello + std::string(kHidden));
  ASSERT_EQ(old.answers.size(), 1u);
  EXPECT_EQ(old.answers[0].status, 400);
  EXPECT_TRUE(old.closed);
}

TEST(ServerFramingTest, ClearLengthsKeepTheConnectionForTheNextRequest) {
  EchoServer server;
  // Each pair is a head and its body, and each body decodes to "hello". The second joins "hel" and
  // "lo", with a chunk extension and a trailer field that must not reach the handler.
  const std::vector<std::pair<std::string, std::string>> shapes = {
      {"Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"},
      {"Transfer-Encoding: Chunked\r\n", "3\r\nhel\r\n2;note=x\r\nlo\r\n0\r\nTrailer-Field: 1\r\n\r\n"},
      {"Content-Length: 5\r\n", "hello"},
      {"Content-Length: 5, 5\r\n", "hello"},                              // one value repeated is still one length
      {"Transfer-Encoding: , chunked ,\r\n", "5\r\nhello\r\n0\r\n\r\n"},  // empty list elements
  };
  for (const auto& [head, body] : shapes) {
    std::string bytes = "POST /first HTTP/1.1\r\nHost: x\r\n" + head + "\r\n" + body + std::string(kHidden);
    Exchange got = Send(server.http.BoundPort(), bytes);
    ASSERT_EQ(got.answers.size(), 2u) << head;
    EXPECT_EQ(got.answers[0].body, "POST /first hello") << head;
    EXPECT_EQ(got.answers[1].body, "GET /hidden ") << head;
    // Send() returned because of the second of silence, so each shape adds about a second to the
    // run.
    EXPECT_FALSE(got.closed) << head;
  }
}

}  // namespace
