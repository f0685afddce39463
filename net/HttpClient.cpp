/*
 * Runs HTTP requests on one curl multi handle. Send checks a request, builds a Transfer around a
 * curl easy handle, adds it to the multi handle and files it in transfers_ under a fresh id.
 * Nothing moves until Poll, which repeats PerformAndDeliver until something finishes, nothing is
 * left or the time is up. A finished Transfer is turned into an HttpResponse and leaves the map
 * before its callback runs, so transfers_ holds just what is still in flight.
 */
#include "net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "engine/Log.h"

namespace pq {

namespace {

CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

// A header name is a token; a value may hold anything but line breaks and NUL, which would let
// one value smuggle a second header or a second request into the stream.
bool ValidHeaderName(std::string_view name) {
  if (name.empty()) return false;
  // Taking each byte as unsigned char makes bytes from 128 up fail the upper bound instead of
  // turning negative where char is signed.
  return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c <= 32 || c == ':' || c >= 127; });
}

bool ValidHeaderValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Explicit ranges give the same answer in every locale, which isalnum does not promise.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

const char* ToString(HttpResult result) {
  switch (result) {
    case HttpResult::Success:
      return "success";
    case HttpResult::ConnectionError:
      return "connection error";
    case HttpResult::ProtocolError:
      return "protocol error";
    case HttpResult::DataProcessingError:
      return "data processing error";
  }
  return "?";
}

// State of one request. Curl keeps raw pointers to this object, its errorText and its requestBody,
// so it must stay at one address; the map holds it by unique_ptr, and moving that pointer leaves
// the object in place.
struct HttpClient::Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string requestBody;  // curl reads the POST body from here while the transfer lives
  std::string received;
  std::size_t maxBody = 0;
  char errorText[CURL_ERROR_SIZE] = {};
  Callback done;

  // Also cleans up when Send gives up halfway, hence the null checks. The easy handle goes first
  // because it still refers to the header list. A handle that was added to the multi handle must
  // be removed from it before this runs.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    size_t length = size * count;
    // The min keeps the unsigned subtraction from wrapping. With maxBody 10 and 8 bytes received,
    // room is 2: a chunk of 5 adds 2 bytes and returns 0, which curl takes as a failed write. A
    // body of exactly 10 bytes passes.
    size_t room = self->maxBody - std::min(self->maxBody, self->received.size());
    if (length > room) {
      // Keep what fits and stop the transfer: curl reports a write error.
      self->received.append(data, room);
      return 0;
    }
    self->received.append(data, length);
    return length;
  }

  // Call once, after the transfer has ended and before the easy handle is cleaned up: it queries
  // the handle and moves the received bytes out.
  HttpResponse Outcome(CURLcode code) {
    HttpResponse out;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.status);
    bool bodyRefused =
        code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_FILESIZE_EXCEEDED;
    // A refused body still counts as a reply if a status came, and the status is judged first: 404
    // with a cut body is a ProtocolError, 200 with a cut body a DataProcessingError. A time-out
    // after a 200 is a ConnectionError, though status stays 200.
    if (code == CURLE_OK || (bodyRefused && out.status > 0)) {
      if (out.status >= 400)
        out.result = HttpResult::ProtocolError;
      else if (code != CURLE_OK)
        out.result = HttpResult::DataProcessingError;
      else
        out.result = HttpResult::Success;
    } else {
      out.result = HttpResult::ConnectionError;
    }
    if (code != CURLE_OK)
      out.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    else if (out.result == HttpResult::ProtocolError)
      out.error = "HTTP status " + std::to_string(out.status);
    out.body = std::move(received);
    return out;
  }
};

HttpClient::HttpClient() {
  static std::once_flag globalInit;
  // Global set-up happens once per process, however many clients are made.
  std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  if (!multi_) engine::Log::Error("HTTP client: curl_multi_init failed; no request can be sent");
}

HttpClient::~HttpClient() {
  // Handles leave the multi handle first, then clear() frees them, and the multi handle itself
  // goes last.
  for (auto& [id, transfer] : transfers_)
    if (transfer->easy) curl_multi_remove_handle(Multi(multi_), transfer->easy);
  transfers_.clear();
  if (multi_) curl_multi_cleanup(Multi(multi_));
}

HttpClient::RequestId HttpClient::Send(HttpRequest request, Callback done) {
  if (!multi_) return 0;
  auto transfer = std::make_unique<Transfer>();
  Transfer& t = *transfer;
  t.maxBody = request.maxBodyBytes;
  t.done = std::move(done);

  bool post = request.method == HttpRequest::Method::Post;
  bool hasContentType = false;
  for (const auto& [name, value] : request.headers) {
    if (!ValidHeaderName(name) || !ValidHeaderValue(value)) {
      engine::Log::Warning("HTTP client: a request header holds characters that cannot be sent; request dropped");
      return 0;
    }
    if (curl_strequal(name.c_str(), "Content-Type")) hasContentType = true;
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    // On failure curl_slist_append returns null and leaves the old list alone, so the result is
    // checked before it replaces t.headers; otherwise the destructor would lose the list.
    curl_slist* grown = curl_slist_append(t.headers, line.c_str());
    if (!grown) return 0;
    t.headers = grown;
  }
  if (post) {
    // No "Expect: 100-continue" round trip, and no Content-Type unless the caller names one.
    t.headers = curl_slist_append(t.headers, "Expect:");
    if (!hasContentType && t.headers) t.headers = curl_slist_append(t.headers, "Content-Type:");
    if (!t.headers) return 0;
  }

  t.easy = curl_easy_init();
  if (!t.easy) return 0;
  t.requestBody = std::move(request.body);
  // Curl reads a time-out of 0 as no limit, so the value is at least 1 ms: 30 seconds gives 30000,
  // while 0 or a negative number gives 1.
  long timeoutMs = std::max(1L, std::lround(request.timeoutSeconds * 1000.0));

  CURL* e = t.easy;
  bool ok = curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PRIVATE, &t) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            // Addresses come from replies (avatars, icons): only the web's own schemes.
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
            // A server on this machine is never reached through a proxy.
            curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers) == CURLE_OK;
  if (ok && post) {
    // The size is given explicitly, so a body containing NUL bytes is sent whole. Curl does not
    // copy POSTFIELDS, which is why the data must be the Transfer's own string.
    ok = curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.requestBody.size())) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.requestBody.data()) == CURLE_OK;
  } else if (ok) {
    ok = curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  if (!ok) {
    engine::Log::Warning("HTTP client: curl refused an option of the request; request dropped");
    return 0;
  }
  if (curl_multi_add_handle(Multi(multi_), e) != CURLM_OK) {
    engine::Log::Warning("HTTP client: curl refused to start the request; request dropped");
    return 0;
  }
  // Ids start at 1 and are taken only once curl has accepted the request, which leaves 0 free to
  // mean "not sent".
  t.id = nextId_++;
  RequestId id = t.id;
  transfers_.emplace(id, std::move(transfer));
  return id;
}

void HttpClient::Cancel(RequestId id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  curl_multi_remove_handle(Multi(multi_), it->second->easy);
  transfers_.erase(it);
}

void HttpClient::Poll(double maxWaitSeconds) {
  if (polling_ || !multi_) return;
  polling_ = true;
  // Clears the flag on every way out, the early return below included. It writes to the client
  // after the last callback, so the client must outlive the whole Poll.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{polling_};

  if (transfers_.empty()) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, maxWaitSeconds));
  int delivered = PerformAndDeliver();
  while (delivered == 0 && !transfers_.empty()) {
    // The cast drops fractions, so less than 1 ms left ends the loop. With maxWaitSeconds 0 there
    // is one pass and no waiting; with 2.5, no single wait exceeds 1000 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // curl_multi_poll also wakes for curl's own timers, so time-outs fire on time.
    curl_multi_poll(Multi(multi_), nullptr, 0, int(std::min<long long>(left.count(), 1000)), nullptr);
    delivered = PerformAndDeliver();
  }
}

int HttpClient::PerformAndDeliver() {
  int running = 0;
  curl_multi_perform(Multi(multi_), &running);

  std::vector<std::pair<Callback, HttpResponse>> finished;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    if (!t) continue;
    // The result is read out before curl_multi_remove_handle, after which msg is no longer valid.
    HttpResponse response = t->Outcome(msg->data.result);
    Callback callback = std::move(t->done);
    // The request is released before its callback runs, so a throwing callback leaks nothing.
    curl_multi_remove_handle(Multi(multi_), t->easy);
    // Copied first, because erase destroys the Transfer that t->id lives in.
    RequestId id = t->id;
    transfers_.erase(id);
    finished.emplace_back(std::move(callback), std::move(response));
  }

  // Callbacks run after the message loop, so they can call Send or Cancel without disturbing it. A
  // request finished in this same batch has already left the map, so cancelling it from an earlier
  // callback does not stop its own.
  for (auto& [callback, response] : finished) {
    if (!callback) continue;
    try {
      callback(std::move(response));
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("HTTP client: a completion callback failed: ") + e.what());
    } catch (...) {
      engine::Log::Error("HTTP client: a completion callback failed");
    }
  }
  // Counts finished requests, those with an empty callback included, so Poll stops waiting for
  // them too.
  return int(finished.size());
}

std::string HttpClient::PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += char(c);
    } else {
      // A space (0x20) becomes %20: the high four bits pick the first digit, the low four the
      // second.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HttpClient::FormEncode(const HttpHeaders& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // After the first pair out holds at least "=", so even a pair of empty strings is followed by
    // "&". The pairs a=1 and b=x&y give a=1&b=x%26y.
    if (!out.empty()) out += '&';
    out += PercentEncode(name);
    out += '=';
    out += PercentEncode(value);
  }
  return out;
}

}  // namespace pq
