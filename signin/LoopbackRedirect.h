// LoopbackRedirect: the one-shot listener that receives the browser's answer to a sign-in, on
// 127.0.0.1 with a port the system picks. It answers every request that reaches it with a small
// page, and takes the first one to its callback path that carries the expected "state" as the
// answer; requests with another state (a page of someone else trying its luck) are refused and
// the wait goes on. Owned and used by one thread (the sign-in flow's); closed when destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace pq {

struct RedirectAnswer {
  enum class Kind { Code, Denied, Error, TimedOut, Abandoned };
  Kind kind = Kind::Error;
  std::string code;   // Kind::Code
  std::string error;  // the issuer's error, or why nothing arrived
};

class LoopbackRedirect {
 public:
  static constexpr const char* kPath = "/signin";

  LoopbackRedirect() = default;
  ~LoopbackRedirect();
  LoopbackRedirect(const LoopbackRedirect&) = delete;
  LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

  // Binds 127.0.0.1:0 and listens; false with `error` when it cannot.
  bool Open(std::string& error);
  unsigned short Port() const { return port; }
  // "http://127.0.0.1:PORT/signin"
  std::string RedirectUri() const;

  // Serves requests until an answer with `state` arrives, `deadline` passes or `stop` is set.
  // The listener is closed once an answer has been taken; after a time-out it goes on
  // listening, so that the wait can be taken up again.
  RedirectAnswer Wait(const std::string& state, std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool>& stop);

  // Decodes a query string (name=value&..., "+" and %XX); nullopt when malformed or a name repeats.
  static std::optional<std::map<std::string, std::string>> ParseQuery(const std::string& query);

 private:
  void Close();
  // Reads one request head from `fd` and answers it; the answer when it is the awaited one.
  std::optional<RedirectAnswer> Serve(int fd, const std::string& state);

  int listenFd = -1;
  unsigned short port = 0;
};

}  // namespace pq
