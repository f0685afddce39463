#include "server/http/HttpServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/http/Reply.h"

namespace pqserver {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The cores this process may run on (fewer than the machine's when it is pinned), at least 1.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

std::string Lower(beast::string_view text) {
  std::string out(text.data(), text.size());
  for (char& c : out) c = char(std::tolower((unsigned char)c));
  return out;
}

}  // namespace

// Members are destroyed in reverse order: the worker pool and the acceptor go before the
// io_context, and the io_context (which may still hold handlers that own connections) goes
// before the registry those connections remove themselves from.
struct HttpServer::State {
  HttpServerOptions options;
  HttpHandler handler;
  std::atomic<bool> stopping{false};
  bool started = false;
  bool stopped = false;
  std::mutex stopMutex;  // one Stop at a time

  std::mutex mutex;  // guards `live` and `nextId`
  std::condition_variable changed;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> live;
  std::uint64_t nextId = 0;
  std::string boundHost;
  unsigned short boundPort = 0;

  net::io_context ioc;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::vector<std::thread> ioThreads;
  tcp::acceptor acceptor{net::make_strand(ioc)};
  net::steady_timer acceptPause{acceptor.get_executor()};
  std::unique_ptr<net::thread_pool> pool;

  void Accept();
};

class HttpServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(State& state, tcp::socket&& socket, std::uint64_t id) : state(state), stream(std::move(socket)), id(id) {
    beast::error_code ec;
    auto peer = stream.socket().remote_endpoint(ec);
    if (!ec) remote = peer.address().to_string() + ":" + std::to_string(peer.port());
  }

  ~Connection() {
    std::lock_guard lock(state.mutex);
    state.live.erase(id);
    state.changed.notify_all();
  }

  void Run() {
    net::dispatch(stream.get_executor(), [self = shared_from_this()] { self->ReadHeader(); });
  }

  // Both run on the connection's strand.
  void StopIfIdle() {
    if (!busy) Close();
  }
  void ForceClose() { Close(); }

  net::any_io_executor Executor() { return stream.get_executor(); }

 private:
  void ReadHeader() {
    if (closed) return;
    if (state.stopping) return Close();
    parser.emplace();
    parser->body_limit(state.options.maxBodyBytes);
    parser->header_limit(std::uint32_t(state.options.maxHeaderBytes));
    stream.expires_after(first ? state.options.readTimeout : state.options.idleTimeout);
    first = false;
    http::async_read_header(stream, buffer, *parser, beast::bind_front_handler(&Connection::OnHeader, shared_from_this()));
  }

  // Maps a read fault to the answer it deserves: silence for a peer that left or stalled, a
  // status for one that sent something unacceptable.
  void OnReadError(beast::error_code ec) {
    if (ec == http::error::body_limit) return SendError(413, "The request is too large.");
    if (ec == http::error::header_limit) return SendError(431, "The request headers are too large.");
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset || ec == net::error::eof) {
      return Close();
    }
    SendError(400, "The request could not be read.");
  }

  void OnHeader(beast::error_code ec, std::size_t) {
    if (closed) return;
    if (ec) return OnReadError(ec);
    auto& request = parser->get();
    auto expect = request[http::field::expect];
    if (!expect.empty() && Lower(expect) == "100-continue") {
      continueResponse = http::response<http::empty_body>(http::status::continue_, request.version());
      stream.expires_after(state.options.writeTimeout);
      http::async_write(stream, continueResponse, [self = shared_from_this()](beast::error_code ec, std::size_t) {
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
    stream.expires_after(state.options.readTimeout);
    http::async_read(stream, buffer, *parser, beast::bind_front_handler(&Connection::OnBody, shared_from_this()));
  }

  void OnBody(beast::error_code ec, std::size_t) {
    if (closed) return;
    if (ec) return OnReadError(ec);
    auto message = parser->release();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    std::size_t q = request.target.find('?');
    request.path = request.target.substr(0, q);
    if (q != std::string::npos) request.query = request.target.substr(q + 1);
    for (const auto& field : message) request.headers.emplace_back(Lower(field.name_string()), std::string(field.value().data(), field.value().size()));
    request.body = std::move(message.body());
    request.remote = remote;
    bool keepAlive = message.keep_alive();
    unsigned version = message.version();

    busy = true;
    stream.expires_never();
    net::post(*state.pool, [self = shared_from_this(), request = std::move(request), keepAlive, version]() mutable {
      HttpResponse out;
      try {
        out = self->state.handler(request);
      } catch (...) {
        out = Reply::Refusal("The server could not answer. Please try again.", 500);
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

  void Send(HttpResponse out, bool keepAlive, unsigned version) {
    if (closed) return;
    keepAlive = keepAlive && !state.stopping;
    response.emplace();
    response->version(version);
    response->result(unsigned(out.status));
    response->set(http::field::server, "pebblequest-server");
    response->set(http::field::content_type, out.contentType);
    for (const auto& [name, value] : out.headers) response->set(name, value);
    response->keep_alive(keepAlive);
    response->body() = std::move(out.body);
    response->prepare_payload();
    stream.expires_after(state.options.writeTimeout);
    http::async_write(stream, *response, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
      self->busy = false;
      self->response.reset();
      if (self->closed) return;
      if (ec || !keepAlive) return self->Close();
      self->ReadHeader();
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
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  std::optional<http::response<http::string_body>> response;
  http::response<http::empty_body> continueResponse;
  std::uint64_t id;
  std::string remote;
  bool busy = false;  // a request is being handled or its reply sent
  bool closed = false;
  bool first = true;
};

void HttpServer::State::Accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open() || stopping) {
      beast::error_code ignored;
      socket.close(ignored);
      return;
    }
    if (ec) {
      // Out of descriptors and the like: pause instead of spinning on the error.
      acceptPause.expires_after(std::chrono::milliseconds(50));
      acceptPause.async_wait([this](beast::error_code) {
        if (acceptor.is_open() && !stopping) Accept();
      });
      return;
    }
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(mutex);
      if (int(live.size()) < options.maxConnections) {
        std::uint64_t id = ++nextId;
        connection = std::make_shared<Connection>(*this, std::move(socket), id);
        live.emplace(id, connection);
      }
    }
    if (connection) {
      connection->Run();
    } else {
      beast::error_code ignored;
      socket.close(ignored);
    }
    Accept();
  });
}

HttpServer::HttpServer(HttpServerOptions options) : state(std::make_unique<State>()) {
  state->options = options;
}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Bind(const std::string& host, unsigned short port, std::string& error) {
  beast::error_code ec;
  auto address = net::ip::make_address(host, ec);
  if (ec) {
    error = "not an IP address: " + host;
    return false;
  }
  tcp::endpoint endpoint(address, port);
  auto& acceptor = state->acceptor;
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

void HttpServer::Start(HttpHandler handler) {
  State& s = *state;
  if (s.started) return;
  s.started = true;
  s.handler = std::move(handler);
  int workers = s.options.workers > 0 ? s.options.workers : UsableCores();
  s.pool = std::make_unique<net::thread_pool>(std::size_t(workers));
  s.work.emplace(s.ioc.get_executor());
  net::post(s.acceptor.get_executor(), [&s] { s.Accept(); });
  int threads = std::max(1, s.options.ioThreads);
  for (int i = 0; i < threads; ++i) s.ioThreads.emplace_back([&s] { s.ioc.run(); });
}

int HttpServer::OpenConnections() const {
  std::lock_guard lock(state->mutex);
  return int(state->live.size());
}

void HttpServer::Stop(std::chrono::milliseconds grace) {
  State& s = *state;
  std::lock_guard stopLock(s.stopMutex);
  if (s.stopped) return;
  s.stopped = true;
  s.stopping = true;
  if (!s.started) {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    return;
  }
  net::post(s.acceptor.get_executor(), [&s] {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.acceptPause.cancel();
  });

  auto each = [&s](void (Connection::*action)()) {
    std::vector<std::shared_ptr<Connection>> connections;
    {
      std::lock_guard lock(s.mutex);
      for (auto& [id, weak] : s.live) {
        if (auto c = weak.lock()) connections.push_back(std::move(c));
      }
    }
    for (auto& c : connections) net::post(c->Executor(), [c, action] { (c.get()->*action)(); });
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
  s.work.reset();
  s.ioc.stop();
  for (auto& t : s.ioThreads) t.join();
  s.ioThreads.clear();
  s.pool->join();
}

}  // namespace pqserver
