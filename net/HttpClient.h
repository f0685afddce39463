// HttpClient: HTTP requests on libcurl's multi interface, driven by the frame loop as an
// engine::Poller. Send never blocks; transfers progress only inside Poll, and every completion
// callback runs inside Poll on the thread that calls it (the main thread). Outcomes are sorted
// into the three error classes the game distinguishes (connection, protocol status, data
// processing).
//
// Lifetime: destroying the client cancels what is in flight without calling back. A callback
// may send or cancel requests but must not destroy the client. Use from one thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Engine.h"

namespace pq {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  enum class Method { Get, Post };
  Method method = Method::Get;
  std::string url;
  // Sent in this order after curl's own request headers. An empty value is sent as an empty
  // header. A value or name holding CR, LF or NUL is refused (Send returns 0).
  HttpHeaders headers;
  std::string body;  // POST only, sent as given
  double timeoutSeconds = 30;
  std::size_t maxBodyBytes = 8u << 20;  // a longer reply is cut here: DataProcessingError
};

enum class HttpResult {
  Success,
  ConnectionError,      // no usable reply: refused, unreachable, time-out, broken transfer, TLS
  ProtocolError,        // a complete reply with an HTTP status of 400 or above
  DataProcessingError,  // the reply arrived but its body could not be taken (bad encoding, too long)
};

const char* ToString(HttpResult result);

struct HttpResponse {
  HttpResult result = HttpResult::ConnectionError;
  long status = 0;    // HTTP status, 0 when none arrived
  std::string body;   // the body bytes received (possibly partial on an error)
  std::string error;  // curl's description of a failure, for the log

  std::vector<std::uint8_t> Bytes() const { return {body.begin(), body.end()}; }
};

class HttpClient : public engine::Poller {
 public:
  using RequestId = std::uint64_t;
  using Callback = std::function<void(HttpResponse)>;

  HttpClient();
  ~HttpClient() override;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Queues the request; it starts moving at the next Poll. Returns 0 when the request cannot
  // be made at all (bad header text, curl refuses an option); no callback comes then.
  RequestId Send(HttpRequest request, Callback done);
  // Drops a request in flight; its callback never runs. Unknown or finished ids are ignored.
  void Cancel(RequestId id);

  // Moves every transfer along and delivers the finished ones. Waits up to maxWaitSeconds,
  // returning early once something was delivered. A call from inside a callback does nothing.
  void Poll(double maxWaitSeconds) override;
  bool busy() const override { return !transfers_.empty(); }
  std::size_t pending() const { return transfers_.size(); }

  // application/x-www-form-urlencoded: name=value pairs joined by "&", every byte except the
  // RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) written as %XX (upper-case hex).
  static std::string FormEncode(const HttpHeaders& fields);
  static std::string PercentEncode(std::string_view text);

 private:
  struct Transfer;
  int PerformAndDeliver();  // returns how many callbacks were delivered

  void* multi_ = nullptr;  // CURLM*, kept opaque so that game headers never see curl
  std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
  RequestId nextId_ = 1;
  bool polling_ = false;
};

}  // namespace pq
