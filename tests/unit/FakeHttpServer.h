// A tiny scripted HTTP/1.1 server for client tests: it listens on 127.0.0.1 at a free port,
// records every request (method, target, headers in arrival order, body) and answers each with
// the next scripted reply, or the default one. Replies can be delayed, withheld (the connection
// stays open and silent) or replaced by closing the connection. One connection per request
// ("Connection: close"). It serves from its own thread and stops by itself after `lifetime`
// seconds at the latest, so a forgotten test cannot hang; destroying it stops it at once.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pqtest {

// One parsed request. Headers stay a list rather than a map so that duplicates and arrival order
// can be checked by a test.
struct FakeRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (names compare without case), if any.
  std::optional<std::string> Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (SameName(n, name)) return v;
    return std::nullopt;
  }
  int HeaderCount(std::string_view name) const {
    return int(std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return SameName(h.first, name); }));
  }
  // Position of the header among all headers, -1 when absent.
  int HeaderIndex(std::string_view name) const {
    for (size_t i = 0; i < headers.size(); ++i)
      if (SameName(headers[i].first, name)) return int(i);
    return -1;
  }
  static bool SameName(std::string_view a, std::string_view b) {
    // The casts matter: tolower has undefined behaviour for a negative char, which a byte above
    // 127 can be. The size check comes first because equal reads b for the whole length of a.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
  }
};

// What the server does with one request. Status, headers, body and delay take effect only for
// Answer; Hang sends nothing and Close drops the connection without a reply.
struct FakeReply {
  enum class Kind { Answer, Hang, Close };
  Kind kind = Kind::Answer;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body = R"({"code":1,"message":"","data":{}})";
  double delaySeconds = 0;

  static FakeReply Status(int status, std::string body) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static FakeReply Hang() {
    FakeReply r;
    r.kind = Kind::Hang;
    return r;
  }
  static FakeReply Close() {
    FakeReply r;
    r.kind = Kind::Close;
    return r;
  }
};

// One background thread runs Serve and does all the socket work; the test's thread scripts replies
// and reads the recorded requests. mutex_ guards what both sides touch: the script, the default,
// the handler and the request list. A failed set-up does not throw, so check ok() before using the
// URL.
class FakeHttpServer {
 public:
  explicit FakeHttpServer(double lifetimeSeconds = 20) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then writes the chosen one back into
    // addr, from which port_ is taken.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      if (listener_ >= 0) ::close(listener_);
      listener_ = -1;
      // No thread is started on this path and port_ stays 0, which is what ok() reports.
      return;
    }
    SetNonBlocking(listener_);
    port_ = ntohs(addr.sin_port);
    deadline_ =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(lifetimeSeconds));
    // Started last, once the listener, port and deadline are set, because Serve reads them without
    // the lock.
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeHttpServer() { Stop(); }
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Replies for the next requests, in order; after them every request gets the default.
  void Script(FakeReply reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
  }
  void SetDefault(FakeReply reply) {
    std::lock_guard lock(mutex_);
    default_ = std::move(reply);
  }
  // Decides every reply that the script does not (runs on the server thread).
  void SetHandler(std::function<FakeReply(const FakeRequest&)> handler) {
    // The handler ranks between the script and the default: NextReply asks it only when the script
    // is empty.
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  std::vector<FakeRequest> Requests() const {
    // Returns a copy made under the lock, so the caller can look through it while further requests
    // arrive.
    std::lock_guard lock(mutex_);
    return requests_;
  }
  size_t RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  // Blocks until `count` requests have arrived or `seconds` have passed.
  bool WaitForRequests(size_t count, double seconds) const {
    std::unique_lock lock(mutex_);
    // The count is tested before waiting, so requests that came in earlier satisfy the call at
    // once. The result is false if the time ran out with too few.
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return requests_.size() >= count; });
  }

  // The join must come before the sockets are closed, since the server thread uses connections_
  // without a lock. The thread sees stop_ within about one poll timeout, at most 20 ms, unless a
  // handler is still running. A second call finds nothing left to do, so the destructor may follow
  // an explicit Stop.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& c : connections_) ::close(c.fd);
    connections_.clear();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // State of one accepted socket. Input gathers in `in` until Parse accepts it; the rendered reply
  // then waits in `out` until sendAt, and `sent` tracks how much of it has gone out. An empty
  // `out` means there is nothing to send.
  struct Connection {
    int fd = -1;
    std::string in;
    std::string out;
    size_t sent = 0;
    bool answered = false;  // a request was read; no more input is parsed
    bool hang = false;
    Clock::time_point sendAt{};
  };

  // Non-blocking mode lets the accept loop in Serve run until no client is waiting instead of
  // stalling there.
  static void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

  static const char* Reason(int status) {
    switch (status) {
      case 200:
        return "OK";
      case 204:
        return "No Content";
      case 302:
        return "Found";
      case 400:
        return "Bad Request";
      case 403:
        return "Forbidden";
      case 404:
        return "Not Found";
      case 500:
        return "Internal Server Error";
      case 503:
        return "Service Unavailable";
      default:
        return "Status";
    }
  }

  // Parses one complete request from c.in, or returns nullopt while it is incomplete.
  static std::optional<FakeRequest> Parse(const std::string& in) {
    // The blank line ends the head. Until it has arrived nothing can be decided, so the caller
    // keeps collecting bytes and parses again from the start.
    size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    FakeRequest r;
    size_t lineEnd = in.find("\r\n");
    std::string line = in.substr(0, lineEnd);
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    // Fewer than two spaces means no method, target and version. The line is recorded under the
    // method BAD, so a test can see it, and is answered like other requests.
    if (sp1 == std::string::npos || sp2 == sp1) return FakeRequest{"BAD", line, {}, {}};
    r.method = line.substr(0, sp1);
    // The target is what lies between the first and last space: in "GET /a HTTP/1.1" these are at
    // 3 and 6, so 2 characters are taken, "/a".
    r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd + 2;
    size_t length = 0;
    // `end` is where the last header line stops. For a request without headers it equals lineEnd,
    // so pos is already 2 past it and the loop is skipped.
    while (pos < end) {
      size_t next = in.find("\r\n", pos);
      std::string header = in.substr(pos, next - pos);
      pos = next + 2;
      size_t colon = header.find(':');
      // A line without a colon is passed over and does not appear among the recorded headers.
      if (colon == std::string::npos) continue;
      std::string name = header.substr(0, colon);
      std::string value = header.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      if (FakeRequest::SameName(name, "Content-Length")) {
        try {
          length = std::stoul(value);
        } catch (const std::exception&) {
          // A length that is not a number counts as 0, so the request is complete with an empty
          // body. The same holds when the header is absent.
          length = 0;
        }
      }
      r.headers.emplace_back(std::move(name), std::move(value));
    }
    // The 4 is the length of the blank-line marker. With the head ending at 100 and a length of
    // 10, at least 114 bytes must be in before the body is cut out.
    if (in.size() < end + 4 + length) return std::nullopt;
    r.body = in.substr(end + 4, length);
    return r;
  }

  // Records the request, then picks the reply in order: next scripted one, handler, default.
  // Recording comes first and in the same locked section, so requests_ follows the order in which
  // requests were served.
  FakeReply NextReply(const FakeRequest& request) {
    std::function<FakeReply(const FakeRequest&)> handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (!script_.empty()) {
        FakeReply r = std::move(script_.front());
        script_.pop_front();
        arrived_.notify_all();
        return r;
      }
      // Copied so that it can be called after the lock is released. The mutex is not recursive,
      // and a handler that calls Script or Requests on this server would otherwise deadlock.
      handler = handler_;
      if (!handler) {
        arrived_.notify_all();
        return default_;
      }
    }
    FakeReply r = handler(request);
    arrived_.notify_all();
    return r;
  }

  static std::string Render(const FakeReply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    // Taken from the body's byte count, so the client knows where the reply ends without waiting
    // for the close.
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    bool typed = false;
    for (const auto& [n, v] : reply.headers) {
      out += n + ": " + v + "\r\n";
      if (FakeRequest::SameName(n, "Content-Type")) typed = true;
    }
    // JSON is assumed unless the reply brings its own Content-Type, compared without case; this
    // avoids sending the header twice.
    if (!typed) out += "Content-Type: application/json\r\n";
    out += "\r\n";
    out += reply.body;
    return out;
  }

  // Each round polls the listener and the connections, reads and answers, sends what is due,
  // closes what is finished and accepts newcomers last. The order keeps fds[i + 1] paired with
  // connections_[i] during the round.
  void Serve() {
    while (!stop_ && Clock::now() < deadline_) {
      std::vector<pollfd> fds;
      fds.push_back({listener_, POLLIN, 0});
      auto now = Clock::now();
      int timeoutMs = 20;
      for (auto& c : connections_) {
        short events = POLLIN;
        // Writability is asked for only once a reply is due. Asking during its delay would make
        // poll return at once again and again, since an idle socket is normally writable.
        if (!c.out.empty() && now >= c.sendAt) events |= POLLOUT;
        if (!c.out.empty() && now < c.sendAt) {
          auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(c.sendAt - now).count();
          // Wakes in time for the nearest delayed reply: 7 ms left gives a timeout of 7, 300 ms
          // left keeps the 20. The floor of 1 stops a fraction of a millisecond, rounded down to
          // 0, from spinning the loop.
          timeoutMs = std::min<int>(timeoutMs, int(std::max<long long>(1, wait)));
        }
        fds.push_back({c.fd, events, 0});
      }
      if (::poll(fds.data(), fds.size(), timeoutMs) < 0) continue;

      std::vector<size_t> closing;
      for (size_t i = 0; i < connections_.size(); ++i) {
        Connection& c = connections_[i];
        short revents = fds[i + 1].revents;
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
          char buffer[16384];
          ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
          // Zero means the client closed its side. This is also how an answered or silent
          // connection ends before Stop.
          if (n <= 0) {
            closing.push_back(i);
            continue;
          }
          // Bytes that arrive after the first request are read and dropped, so a connection yields
          // at most one recorded request.
          if (!c.answered) {
            c.in.append(buffer, size_t(n));
            if (auto request = Parse(c.in)) {
              c.answered = true;
              FakeReply reply = NextReply(*request);
              if (reply.kind == FakeReply::Kind::Close) {
                closing.push_back(i);
                continue;
              }
              if (reply.kind == FakeReply::Kind::Hang) {
                c.hang = true;
              } else {
                c.out = Render(reply);
                c.sendAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(reply.delaySeconds));
              }
            }
          }
        }
        // revents was filled before the reply was rendered in this round, so a new reply goes out
        // in the next round at the earliest.
        if (!c.out.empty() && Clock::now() >= c.sendAt && (revents & POLLOUT)) {
          // A send may take only part of the reply, and `sent` marks where the next round resumes.
          // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
          // would end the test process.
          ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
          if (n < 0) {
            closing.push_back(i);
            continue;
          }
          c.sent += size_t(n);
          if (c.sent == c.out.size()) {
            ::shutdown(c.fd, SHUT_WR);
            // An empty `out` stops the polling for writability. The socket itself stays open until
            // the client closes, so the client can read the reply to its end.
            c.out.clear();
          }
        }
      }
      std::sort(closing.begin(), closing.end());
      closing.erase(std::unique(closing.begin(), closing.end()), closing.end());
      // Erasing from the back keeps the smaller indices valid: with 1 and 3 to close, removing 3
      // first leaves 1 where it was.
      for (auto it = closing.rbegin(); it != closing.rend(); ++it) {
        ::close(connections_[*it].fd);
        connections_.erase(connections_.begin() + long(*it));
      }

      if (fds[0].revents & POLLIN) {
        // Takes in all waiting clients, until accept4 reports none left. They are first polled in
        // the next round.
        for (;;) {
          int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) break;
          Connection c;
          c.fd = fd;
          connections_.push_back(std::move(c));
        }
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
  Clock::time_point deadline_{};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<Connection> connections_;  // server thread only (until Stop joins it)

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::deque<FakeReply> script_;
  FakeReply default_;
  std::function<FakeReply(const FakeRequest&)> handler_;
  std::vector<FakeRequest> requests_;
};

// A loopback port that refuses connections: bound but never listening, held for the
// object's life so that no other socket takes it meanwhile.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding with port 0 reserves a free port, and since listen is never called a connection
    // attempt to it is refused. port_ stays 0 if a step fails.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace pqtest
