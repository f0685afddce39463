// Raw bytes sent to the game server's HTTP layer on loopback, as one connection that then
// stops sending: whatever arrives, the server answers only with well-formed replies (status
// line, Content-Length matching the body), closes the connection in time, and stays up for
// the next input. One server is started per run, on 127.0.0.1 with an ephemeral port, with
// short time-outs so that a stalled parse ends quickly; the handler echoes what the parser
// made of the request, so that its fields are read the way handlers read them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/FuzzCheck.h"
#include "server/http/HttpServer.h"

namespace {

using pqserver::HttpRequest;
using pqserver::HttpResponse;

HttpResponse Echo(const HttpRequest& r) {
  HttpResponse out;
  out.body = r.method + " " + r.path + " ?" + r.query + " " + std::to_string(r.headers.size()) + " " +
             std::to_string(r.body.size());
  if (const std::string* type = r.Header("content-type")) out.body += " " + *type;
  return out;
}

pqserver::HttpServer& Server() {
  static std::unique_ptr<pqserver::HttpServer> server = [] {
    pqserver::HttpServerOptions options;
    options.ioThreads = 1;
    options.workers = 1;
    options.maxBodyBytes = 2048;
    options.maxHeaderBytes = 1024;
    options.headTimeout = std::chrono::seconds(1);
    options.bodyTimeout = std::chrono::seconds(1);
    options.idleTimeout = std::chrono::seconds(1);
    options.writeTimeout = std::chrono::seconds(1);
    auto s = std::make_unique<pqserver::HttpServer>(options);
    std::string error;
    pqfuzz::Check(s->Bind("127.0.0.1", 0, error), "the server binds to loopback");
    // Every request is answered on the I/O thread, so that the connection is the last thing
    // the server frees (the worker pool's handoff frees its copy of the request later on).
    s->Start(Echo, [](const HttpRequest& r) -> std::optional<HttpResponse> { return Echo(r); });
    return s;
  }();
  return *server;
}

// Every reply in `wire`, one after another, is a status line, headers with a Content-Length,
// and exactly that many bytes of body.
bool WellFormed(std::string_view wire) {
  while (!wire.empty()) {
    if (wire.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0) == 0) {
      wire.remove_prefix(25);
      continue;
    }
    if (wire.rfind("HTTP/1.", 0) != 0 || wire.size() < 12) return false;
    std::size_t headEnd = wire.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return false;
    std::string_view head = wire.substr(0, headEnd);
    std::size_t at = head.find("\r\nContent-Length: ");
    if (at == std::string_view::npos) return false;
    std::size_t length = 0;
    const char* digits = head.data() + at + 18;
    auto [end, ec] = std::from_chars(digits, head.data() + head.size(), length);
    if (ec != std::errc() || (end != head.data() + head.size() && *end != '\r')) return false;
    std::size_t total = headEnd + 4 + length;
    if (wire.size() < total) return false;
    wire.remove_prefix(total);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pqserver::HttpServer& server = Server();
  const unsigned short port = server.BoundPort();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  pqfuzz::Check(fd >= 0, "a socket is made");
  timeval wait{3, 0};  // longer than every server time-out: a reply that waits longer is a hang
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // libFuzzer's once-a-second alarm interrupts system calls: an interrupted connect goes on
  // by itself, and is waited for; an interrupted send or receive is made again.
  int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (connected != 0 && errno == EINTR) {
    pollfd writable{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    while (::poll(&writable, 1, 3000) < 0 && errno == EINTR) {
    }
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    connected = error == 0 && (writable.revents & POLLOUT) ? 0 : -1;
    errno = error;
  }
  if (connected != 0) {
    std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
    pqfuzz::Check(false, "the server still takes connections");
  }

  // The server may answer and close before everything is sent (a refused head); the rest is
  // then refused by the kernel, which is not a fault.
  std::size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += std::size_t(n);
  }
  ::shutdown(fd, SHUT_WR);

  std::string wire;
  char buffer[4096];
  bool reset = false;
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      wire.append(buffer, std::size_t(n));
      continue;
    }
    if (n < 0 && errno == ECONNRESET) reset = true;
    pqfuzz::Check(n == 0 || reset, "the server closes the connection in time");
    break;
  }
  ::close(fd);
  // The server lets go of the connection soon after closing it. Waiting for that also keeps
  // its frees inside this input, so that libFuzzer does not take them for a leak.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (server.OpenConnections() > 0) {
    pqfuzz::Check(std::chrono::steady_clock::now() < until, "the server lets go of a closed connection");
    std::this_thread::yield();
  }
  // A reset may cut a reply short (the kernel drops what was unread); only whole replies count.
  if (!reset) pqfuzz::Check(WellFormed(wire), "every reply is well-formed");
  return 0;
}
