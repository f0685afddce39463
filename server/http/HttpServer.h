// HTTP/1.1 server on Boost.Beast: keep-alive connections, a bounded body, timeouts for reading,
// writing and idle connections, and "Expect: 100-continue". Each I/O thread runs an event loop
// of its own and the accepted connections are dealt out to them in turn, so a connection lives
// on one thread. Cheap requests are answered right there by the inline handler; the others
// (CPU-heavy envelopes, database writes) go to a pool of worker threads, so that they never
// hold up the network. Bind, then Start; Stop (or destruction) finishes the requests being
// handled, sends their replies and joins every thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/http/HttpMessage.h"

namespace pqserver {

struct HttpServerOptions {
  int ioThreads = 0;  // 0: one per core the process may run on
  int workers = 0;    // 0: one per core the process may run on
  std::size_t maxBodyBytes = 64 * 1024;
  std::size_t maxHeaderBytes = 16 * 1024;
  std::chrono::seconds readTimeout{20};   // to receive one request once it has begun
  std::chrono::seconds idleTimeout{60};   // a kept-alive connection waiting for its next request
  std::chrono::seconds writeTimeout{20};  // to send one reply
  int maxConnections = 1024;              // further connections are closed at once
};

class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket ("127.0.0.1", port 0 for an ephemeral port). False with
  // `error` set when the address is unusable or taken.
  bool Bind(const std::string& host, unsigned short port, std::string& error);
  // "host:port" as bound (the real port when 0 was asked for).
  std::string BoundAddress() const;
  unsigned short BoundPort() const;

  // Starts accepting. Every request is first offered to `inlineHandler` (when given) on the
  // connection's I/O thread; when it declines, `handler` answers it on the worker pool,
  // several calls at a time.
  void Start(HttpHandler handler, HttpInlineHandler inlineHandler = {});

  // Stops accepting, closes idle connections, lets the requests being handled finish and
  // their replies go out for up to `grace`, then closes what is left and joins all threads.
  // Safe to call more than once and from any thread but a worker or I/O thread.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(10));

  int OpenConnections() const;
  int IoThreads() const;

 private:
  struct State;
  class Connection;
  std::unique_ptr<State> state;
};

}  // namespace pqserver
