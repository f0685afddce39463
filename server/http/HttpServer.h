// HTTP/1.1 server on Boost.Beast: keep-alive connections, a bounded body, deadlines for a
// request's head, its body, the reply's writing and idle connections, a share of the connection
// cap per peer address, strict message framing, and "Expect: 100-continue". Each I/O thread runs
// an event loop of its own and the accepted connections are dealt out to them in turn, so a
// connection lives on one thread. Cheap requests are answered right there by the inline handler;
// the others (CPU-heavy envelopes, database writes) go to a pool of worker threads, so that they
// never hold up the network. Bind, then Start; Stop (or destruction) finishes the requests being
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
  // Each is a deadline for the whole of its part, not a time-out between bytes, so that a peer
  // sending a byte now and then cannot hold a connection for longer.
  std::chrono::seconds headTimeout{10};   // a request's head, from the connection's start or its first byte
  std::chrono::seconds bodyTimeout{20};   // the body, once the head is in
  std::chrono::seconds idleTimeout{60};   // a kept-alive connection waiting for the first byte of its next request
  std::chrono::seconds writeTimeout{20};  // to send one reply
  int maxConnections = 1024;              // further connections are closed at once
  // The share of maxConnections one peer address may hold (at least one connection); IPv6 peers
  // are counted by their /64. Further connections from that peer are closed at once.
  int peerSharePercent = 10;
};

class Metrics;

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

  // Where refused connections and missed deadlines are counted; call before Start. `metrics`
  // must outlive the server.
  void CountInto(Metrics& metrics);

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
