#include "server/http/HttpServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sched.h>

#include <array>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/http/Metrics.h"
#include "server/http/Reply.h"

namespace pqserver {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A connection belongs to one event loop run by one thread, so its handlers need no strand.
using Executor = net::io_context::executor_type;
using Socket = net::basic_stream_socket<tcp, Executor>;
using Stream = beast::basic_stream<tcp, Executor, beast::unlimited_rate_policy>;
using Acceptor = net::basic_socket_acceptor<tcp, Executor>;

constexpr const char* kFault = "The server could not answer. Please try again.";
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// After a reply that ends the connection, what the peer still sends is read and dropped for a
// moment, so that closing with unread bytes does not reset the connection before the reply is in.
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr std::size_t kDrainBytes = 64 * 1024;

// The cores this process may run on (fewer than the machine's when it is pinned), at least 1.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Assigning into strings that are reused from request to request keeps their storage.
void AssignLower(std::string& out, beast::string_view text) {
  out.assign(text.data(), text.size());
  for (char& c : out) c = char(std::tolower((unsigned char)c));
}

void AppendNumber(std::string& out, std::uint64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The address a connection is counted under: an IPv4 address (also one mapped into IPv6) as it
// is, an IPv6 one by its /64, the block that one subscriber usually holds whole.
std::string PeerKey(const net::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  net::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
  net::ip::address_v6::bytes_type bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return net::ip::address_v6(bytes).to_string() + "/64";
}

// Trims the spaces and tabs around a list element.
std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// What the parser leaves to us of the framing rules of HTTP/1.1 (RFC 9112, section 6): 0 when
// the body's length is known for sure, else the status to answer before closing. A
// Transfer-Encoding must end in "chunked", name it once and come without Content-Length and
// not in HTTP/1.0; any other coding is one we do not implement. Otherwise a proxy in front and
// this server could disagree on where the request ends, and the rest would be taken as a
// second request. `parsedChunked` is the parser's own reading: where it did not see the
// chunked coding this reading accepts, the two disagree and the request is refused too.
int FramingFault(const http::request<http::string_body>& message, bool parsedChunked) {
  auto fields = message.equal_range(http::field::transfer_encoding);
  if (fields.first == fields.second) return 0;
  if (message.version() < 11 || message.count(http::field::content_length) > 0) return 400;
  std::vector<std::string_view> codings;
  for (auto it = fields.first; it != fields.second; ++it) {
    std::string_view list(it->value().data(), it->value().size());
    while (!list.empty()) {
      std::size_t comma = list.find(',');
      std::string_view element = TrimSpace(list.substr(0, comma));
      if (!element.empty()) codings.push_back(element);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }
  auto chunked = [](std::string_view c) { return beast::iequals(beast::string_view(c.data(), c.size()), "chunked"); };
  if (codings.empty() || !chunked(codings.back())) return 400;
  if (std::count_if(codings.begin(), codings.end(), chunked) > 1) return 400;
  if (codings.size() > 1) return 501;
  return parsedChunked ? 0 : 400;
}

// The request as handlers see it, filled in place so that a connection's request reuses the
// storage of the one before.
void Fill(HttpRequest& out, http::request<http::string_body>& message, const std::string& remote) {
  beast::string_view method = message.method_string();
  out.method.assign(method.data(), method.size());
  beast::string_view target = message.target();
  out.target.assign(target.data(), target.size());
  std::size_t q = out.target.find('?');
  out.path.assign(out.target, 0, q);
  if (q != std::string::npos) {
    out.query.assign(out.target, q + 1);
  } else {
    out.query.clear();
  }
  std::size_t n = 0;
  for (const auto& field : message) {
    if (n == out.headers.size()) out.headers.emplace_back();
    auto& [name, value] = out.headers[n++];
    AssignLower(name, field.name_string());
    value.assign(field.value().data(), field.value().size());
  }
  out.headers.resize(n);
  out.body = std::move(message.body());
  out.remote = remote;
}

}  // namespace

// Members are destroyed in reverse order: the worker pool and the acceptor go before the
// event loops, and the event loops (which may still hold handlers that own connections) go
// before the registry those connections remove themselves from.
struct HttpServer::State {
  explicit State(HttpServerOptions o) : options(o) {
    int loops = options.ioThreads > 0 ? options.ioThreads : UsableCores();
    for (int i = 0; i < loops; ++i) contexts.push_back(std::make_unique<net::io_context>(1));
    acceptor = std::make_unique<Acceptor>(contexts[0]->get_executor());
    acceptPause = std::make_unique<net::steady_timer>(contexts[0]->get_executor());
  }

  HttpServerOptions options;
  HttpHandler handler;
  HttpInlineHandler inlineHandler;
  std::atomic<bool> stopping{false};
  bool started = false;
  bool stopped = false;
  std::mutex stopMutex;  // one Stop at a time

  mutable std::mutex mutex;  // guards `live`, `perPeer` and `nextId`
  std::condition_variable changed;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> live;
  std::unordered_map<std::string, int> perPeer;  // open connections by PeerKey
  std::uint64_t nextId = 0;
  Metrics* metrics = nullptr;
  std::string boundHost;
  unsigned short boundPort = 0;

  // One event loop per I/O thread; the acceptor runs on the first and deals connections out.
  std::vector<std::unique_ptr<net::io_context>> contexts;
  std::vector<net::executor_work_guard<Executor>> work;
  std::vector<std::thread> ioThreads;
  std::size_t nextContext = 0;  // used by the accept loop only
  std::unique_ptr<Acceptor> acceptor;
  std::unique_ptr<net::steady_timer> acceptPause;
  std::unique_ptr<net::thread_pool> pool;

  void Accept();
  void Count(Metrics::ConnectionEnd end) {
    if (metrics) metrics->CountConnectionEnd(end);
  }
  int PeerCap() const {
    return std::max(1, int(std::int64_t(options.maxConnections) * options.peerSharePercent / 100));
  }
};

class HttpServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(State& state, Socket&& socket, std::uint64_t id, const tcp::endpoint& peer, std::string peerKey)
      : state(state),
        stream(std::move(socket)),
        id(id),
        remote(peer.address().to_string() + ":" + std::to_string(peer.port())),
        peerKey(std::move(peerKey)) {
    beast::error_code ec;
    // Each reply goes out in one write; it must not wait for the peer's acknowledgement.
    stream.socket().set_option(tcp::no_delay(true), ec);
  }

  ~Connection() {
    std::lock_guard lock(state.mutex);
    state.live.erase(id);
    auto peer = state.perPeer.find(peerKey);
    if (peer != state.perPeer.end() && --peer->second <= 0) state.perPeer.erase(peer);
    state.changed.notify_all();
  }

  void Run() {
    net::dispatch(stream.get_executor(), [self = shared_from_this()] { self->ReadHeader(); });
  }

  // Both run on the connection's thread.
  void StopIfIdle() {
    if (!busy) Close();
  }
  void ForceClose() { Close(); }

  Executor GetExecutor() { return stream.get_executor(); }

 private:
  enum class Phase { kIdle, kHead, kBody, kOther };

  void ReadHeader() {
    if (closed) return;
    if (state.stopping) return Close();
    parser.emplace();
    parser->body_limit(state.options.maxBodyBytes);
    parser->header_limit(std::uint32_t(state.options.maxHeaderBytes));
    if (first || buffer.size() > 0) return ReadHead();
    // Between requests only the idle time-out runs; the head's deadline starts with its first byte.
    phase = Phase::kIdle;
    stream.expires_after(state.options.idleTimeout);
    stream.async_read_some(buffer.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (self->closed) return;
      self->buffer.commit(n);
      if (ec) return self->OnReadError(ec);
      self->ReadHead();
    });
  }

  void ReadHead() {
    phase = Phase::kHead;
    first = false;
    stream.expires_after(state.options.headTimeout);
    http::async_read_header(stream, buffer, *parser,
                            beast::bind_front_handler(&Connection::OnHeader, shared_from_this()));
  }

  // Maps a read fault to the answer it deserves: silence for a peer that left or stalled, a
  // status for one that sent something unacceptable.
  void OnReadError(beast::error_code ec) {
    if (ec == http::error::body_limit) return SendError(413, "The request is too large.");
    if (ec == http::error::header_limit) return SendError(431, "The request headers are too large.");
    if (ec == beast::error::timeout && phase == Phase::kHead) state.Count(Metrics::ConnectionEnd::kHeadDeadline);
    if (ec == beast::error::timeout && phase == Phase::kBody) state.Count(Metrics::ConnectionEnd::kBodyDeadline);
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset || ec == net::error::eof) {
      return Close();
    }
    SendError(400, "The request could not be read.");
  }

  void OnHeader(beast::error_code ec, std::size_t) {
    if (closed) return;
    if (ec) return OnReadError(ec);
    phase = Phase::kOther;
    if (int status = FramingFault(parser->get(), parser->chunked())) {
      return SendError(status, status == 501 ? "The request's transfer coding is not supported."
                                             : "The request's length is ambiguous.");
    }
    auto expect = parser->get()[http::field::expect];
    if (!expect.empty() && beast::iequals(expect, "100-continue")) {
      stream.expires_after(state.options.writeTimeout);
      net::async_write(stream, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (self->closed) return;
                         if (ec) return self->Close();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (parser->is_done()) return OnBody({}, 0);
    phase = Phase::kBody;
    stream.expires_after(state.options.bodyTimeout);
    http::async_read(stream, buffer, *parser, beast::bind_front_handler(&Connection::OnBody, shared_from_this()));
  }

  void OnBody(beast::error_code ec, std::size_t) {
    if (closed) return;
    if (ec) return OnReadError(ec);
    phase = Phase::kOther;
    auto& message = parser->get();
    Fill(request, message, remote);
    bool keepAlive = message.keep_alive();
    unsigned version = message.version();

    busy = true;
    stream.expires_never();
    if (state.inlineHandler) {
      std::optional<HttpResponse> out;
      try {
        out = state.inlineHandler(request);
      } catch (...) {
        out = Reply::Refusal(kFault, 500);
      }
      if (out) return Send(std::move(*out), keepAlive, version);
    }
    net::post(*state.pool, [self = shared_from_this(), request = std::move(request), keepAlive, version]() mutable {
      HttpResponse out;
      try {
        out = self->state.handler(request);
      } catch (...) {
        out = Reply::Refusal(kFault, 500);
      }
      net::post(self->stream.get_executor(), [self, out = std::move(out), keepAlive, version]() mutable {
        self->Send(std::move(out), keepAlive, version);
      });
    });
  }

  void SendError(int status, const std::string& message) {
    busy = true;
    Send(Reply::Refusal(message, status), false, 11);
  }

  // The head is written by hand into storage the connection keeps; the body goes out as it is.
  void Send(HttpResponse&& out, bool keepAlive, unsigned version) {
    if (closed) return;
    keepAlive = keepAlive && !state.stopping;
    head.clear();
    head += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    AppendNumber(head, std::uint64_t(out.status));
    head += ' ';
    beast::string_view reason = http::obsolete_reason(http::int_to_status(unsigned(out.status)));
    head.append(reason.data(), reason.size());
    head += "\r\nServer: pebblequest-server\r\nContent-Type: ";
    head += out.contentType;
    head += "\r\n";
    for (const auto& [name, value] : out.headers) {
      head += name;
      head += ": ";
      head += value;
      head += "\r\n";
    }
    head += "Content-Length: ";
    AppendNumber(head, out.body.size());
    head += "\r\n";
    if (!keepAlive && version >= 11) head += "Connection: close\r\n";
    if (keepAlive && version < 11) head += "Connection: keep-alive\r\n";
    head += "\r\n";
    body = std::move(out.body);
    std::array<net::const_buffer, 2> buffers = {net::buffer(head), net::buffer(body)};
    stream.expires_after(state.options.writeTimeout);
    net::async_write(stream, buffers, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
      self->busy = false;
      if (self->closed) return;
      if (ec) return self->Close();
      if (!keepAlive) return self->Drain();
      self->ReadHeader();
    });
  }

  // Ends the sending side and reads what the peer still sends, dropping it, until it closes
  // its side or for kDrainTime at most.
  void Drain() {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    buffer.clear();
    stream.expires_after(kDrainTime);
    DrainSome(0);
  }
  void DrainSome(std::size_t drained) {
    stream.async_read_some(buffer.prepare(4096),
                           [self = shared_from_this(), drained](beast::error_code ec, std::size_t n) {
                             self->buffer.clear();
                             if (self->closed) return;
                             if (ec || drained + n > kDrainBytes || self->state.stopping) return self->Close();
                             self->DrainSome(drained + n);
                           });
  }

  void Close() {
    if (closed) return;
    closed = true;
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.close();
  }

  State& state;
  Stream stream;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  HttpRequest request;  // the one being handled; reused
  std::string head;     // the reply head being sent; reused
  std::string body;     // the reply body being sent
  std::uint64_t id;
  std::string remote;
  std::string peerKey;
  Phase phase = Phase::kHead;
  bool busy = false;  // a request is being handled or its reply sent
  bool closed = false;
  bool first = true;
};

void HttpServer::State::Accept() {
  net::io_context& loop = *contexts[nextContext];
  acceptor->async_accept(loop.get_executor(), [this](beast::error_code ec, Socket socket) {
    if (!acceptor->is_open() || stopping) {
      beast::error_code ignored;
      socket.close(ignored);
      return;
    }
    if (ec) {
      // Out of descriptors and the like: pause instead of spinning on the error.
      acceptPause->expires_after(std::chrono::milliseconds(50));
      acceptPause->async_wait([this](beast::error_code) {
        if (acceptor->is_open() && !stopping) Accept();
      });
      return;
    }
    nextContext = (nextContext + 1) % contexts.size();
    beast::error_code peerError;
    tcp::endpoint peer = socket.remote_endpoint(peerError);
    std::shared_ptr<Connection> connection;
    std::optional<Metrics::ConnectionEnd> refused;
    if (!peerError) {
      std::string key = PeerKey(peer.address());
      std::lock_guard lock(mutex);
      auto held = perPeer.find(key);
      if (int(live.size()) >= options.maxConnections) {
        refused = Metrics::ConnectionEnd::kServerFull;
      } else if (held != perPeer.end() && held->second >= PeerCap()) {
        refused = Metrics::ConnectionEnd::kPeerShare;
      } else {
        std::uint64_t id = ++nextId;
        ++perPeer[key];
        connection = std::make_shared<Connection>(*this, std::move(socket), id, peer, std::move(key));
        live.emplace(id, connection);
      }
    }
    if (connection) {
      connection->Run();
    } else {
      // Closed with a reset: nothing is sent and nothing of it stays behind in TIME_WAIT.
      beast::error_code ignored;
      socket.set_option(net::socket_base::linger(true, 0), ignored);
      socket.close(ignored);
      if (refused) Count(*refused);
    }
    Accept();
  });
}

HttpServer::HttpServer(HttpServerOptions options) : state(std::make_unique<State>(options)) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Bind(const std::string& host, unsigned short port, std::string& error) {
  beast::error_code ec;
  auto address = net::ip::make_address(host, ec);
  if (ec) {
    error = "not an IP address: " + host;
    return false;
  }
  tcp::endpoint endpoint(address, port);
  auto& acceptor = *state->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    beast::error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  auto bound = acceptor.local_endpoint(ec);
  state->boundHost = bound.address().to_string();
  state->boundPort = bound.port();
  return true;
}

std::string HttpServer::BoundAddress() const {
  const std::string& host = state->boundHost;
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(state->boundPort);
}

unsigned short HttpServer::BoundPort() const { return state->boundPort; }

void HttpServer::Start(HttpHandler handler, HttpInlineHandler inlineHandler) {
  State& s = *state;
  if (s.started) return;
  s.started = true;
  s.handler = std::move(handler);
  s.inlineHandler = std::move(inlineHandler);
  int workers = s.options.workers > 0 ? s.options.workers : UsableCores();
  s.pool = std::make_unique<net::thread_pool>(std::size_t(workers));
  for (auto& loop : s.contexts) s.work.emplace_back(loop->get_executor());
  net::post(s.acceptor->get_executor(), [&s] { s.Accept(); });
  for (auto& loop : s.contexts) s.ioThreads.emplace_back([context = loop.get()] { context->run(); });
}

void HttpServer::CountInto(Metrics& metrics) { state->metrics = &metrics; }

int HttpServer::OpenConnections() const {
  std::lock_guard lock(state->mutex);
  return int(state->live.size());
}

int HttpServer::IoThreads() const { return int(state->contexts.size()); }

void HttpServer::Stop(std::chrono::milliseconds grace) {
  State& s = *state;
  std::lock_guard stopLock(s.stopMutex);
  if (s.stopped) return;
  s.stopped = true;
  s.stopping = true;
  if (!s.started) {
    beast::error_code ignored;
    s.acceptor->close(ignored);
    return;
  }
  net::post(s.acceptor->get_executor(), [&s] {
    beast::error_code ignored;
    s.acceptor->close(ignored);
    s.acceptPause->cancel();
  });

  auto each = [&s](void (Connection::*action)()) {
    std::vector<std::shared_ptr<Connection>> connections;
    {
      std::lock_guard lock(s.mutex);
      for (auto& [id, weak] : s.live) {
        if (auto c = weak.lock()) connections.push_back(std::move(c));
      }
    }
    for (auto& c : connections) net::post(c->GetExecutor(), [c, action] { (c.get()->*action)(); });
  };
  auto waitEmpty = [&s](std::chrono::milliseconds limit) {
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, limit, [&s] { return s.live.empty(); });
  };

  each(&Connection::StopIfIdle);
  if (!waitEmpty(grace)) {
    each(&Connection::ForceClose);
    waitEmpty(std::chrono::seconds(2));
  }
  for (auto& guard : s.work) guard.reset();
  for (auto& loop : s.contexts) loop->stop();
  for (auto& t : s.ioThreads) t.join();
  s.ioThreads.clear();
  s.pool->join();
}

}  // namespace pqserver
