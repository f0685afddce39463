/*
 * Receives the browser's answer to a sign-in through a small HTTP listener on the loopback
 * interface. Open must succeed first, since it fixes the port that RedirectUri puts into the
 * address; Wait then accepts connections one at a time and hands each to Serve. Serve reads the
 * request head, checks path and state, shows the player a page and returns an answer, or nothing
 * when the request was not the awaited one. The first answer closes the listener, while a timeout
 * or a stop leaves that to Close or the destructor.
 */
#include "signin/LoopbackRedirect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pq {

namespace {

// Checked before each read, so a head can pass it by one chunk: at exactly 8192 bytes another 2048
// may be added, 10240 in all.
constexpr std::size_t kMaxHead = 8 * 1024;
constexpr auto kReadLimit = std::chrono::seconds(5);    // one browser request's head
constexpr auto kTick = std::chrono::milliseconds(100);  // how often a wait looks at `stop`

// Title and text go into the HTML unescaped, so pass fixed text only. Content-Length counts the
// bytes of the finished body, which is why the body is built first.
std::string Page(int status, const std::string& title, const std::string& text) {
  std::string body =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
      "</title><style>body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "font-family:system-ui,sans-serif;background:#3f3b9e;color:#2b2350}"
      "main{background:#fffdf7;border-radius:22px;padding:32px 36px;max-width:420px;text-align:center;"
      "box-shadow:0 18px 40px rgba(10,6,40,.35)}h1{margin:0 0 10px;font-size:22px}p{margin:0;color:#6a6390}"
      "</style></head><body><main><h1>" +
      title + "</h1><p>" + text + "</p></main></body></html>\n";
  const char* reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : status == 404 ? "Not Found" : "Error";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

void SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // A send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a browser that has
    // hung up into an error return; without it SIGPIPE would by default end the whole game.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Giving up quietly is enough: the page is only for the player, and the answer does not depend
    // on its delivery.
    if (n <= 0) return;
    sent += std::size_t(n);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a form-encoded name or value: "a+b%21" becomes "a b!", since %21 is 2 * 16 + 1 = 33. A
// broken escape makes the whole text invalid instead of being passed on as it is.
std::optional<std::string> Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // Both digits must exist: in "%4" the index is 0 and the size 2, so 2 >= 2 rejects it, while
      // "%41" with size 3 passes.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += char(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

LoopbackRedirect::~LoopbackRedirect() { Close(); }

void LoopbackRedirect::Close() {
  if (listenFd >= 0) ::close(listenFd);
  // The reset makes a repeated Close harmless; otherwise the second could close an unrelated
  // descriptor that was given the same number.
  listenFd = -1;
}

bool LoopbackRedirect::Open(std::string& error) {
  // Non-blocking, because a connection reported by poll can be gone before accept is called, and a
  // blocking accept would then hang without looking at `stop`.
  listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd < 0) {
    error = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname below reads back which it was.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd, 8) != 0 ||
      ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // The message is built before Close, which may overwrite errno.
    error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    Close();
    return false;
  }
  port = ntohs(address.sin_port);
  return true;
}

std::string LoopbackRedirect::RedirectUri() const { return "http://127.0.0.1:" + std::to_string(port) + kPath; }

// Fields are split before they are decoded, so an encoded "%26" stays inside its value. "a=1&b=&c"
// gives a = "1" and both b and c empty; empty fields between separators are skipped.
std::optional<std::map<std::string, std::string>> LoopbackRedirect::ParseQuery(const std::string& query) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string field = query.substr(start, end - start);
    if (!field.empty()) {
      std::size_t eq = field.find('=');
      auto name = Decode(field.substr(0, eq));
      auto value = Decode(eq == std::string::npos ? "" : field.substr(eq + 1));
      // Names are compared after decoding. A repeated name makes the query invalid, so there is
      // never a question of which state or code counts.
      if (!name || !value || out.count(*name)) return std::nullopt;
      out[*name] = *value;
    }
    start = end + 1;
  }
  return out;
}

RedirectAnswer LoopbackRedirect::Wait(const std::string& state, std::chrono::steady_clock::time_point deadline,
                                      const std::atomic<bool>& stop) {
  while (true) {
    if (stop) return {RedirectAnswer::Kind::Abandoned, {}, "abandoned"};
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return {RedirectAnswer::Kind::TimedOut, {}, "no answer from the browser in time"};
    auto wait = std::min<std::chrono::steady_clock::duration>(deadline - now, kTick);
    pollfd p{listenFd, POLLIN, 0};
    // The added millisecond rounds up: with 0.4 ms left the cast gives 0, and poll would return at
    // once and spin until the deadline.
    int ready = ::poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
    // A timeout or an interrupted poll goes back to the top, where `stop` and the deadline are
    // looked at again.
    if (ready <= 0) continue;
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::optional<RedirectAnswer> answer = Serve(fd, state);
    ::close(fd);
    // Without an answer the listener stays open, so a stray request, such as one for the site's
    // icon, does not end the sign-in.
    if (answer) {
      Close();
      return *answer;
    }
  }
}

std::optional<RedirectAnswer> LoopbackRedirect::Serve(int fd, const std::string& state) {
  std::string head;
  auto limit = std::chrono::steady_clock::now() + kReadLimit;
  // The head may arrive in several pieces, so the whole text is searched for the blank line after
  // each read. The limit is fixed before the loop; a client sending a few bytes at a time does not
  // extend it.
  while (head.find("\r\n\r\n") == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (left.count() <= 0 || head.size() > kMaxHead) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    char chunk[2048];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that the browser closed the connection before the head was complete.
    if (n <= 0) return std::nullopt;
    head.append(chunk, std::size_t(n));
  }
  // "GET /signin?code=...&state=... HTTP/1.1"
  std::string line = head.substr(0, head.find("\r\n"));
  std::size_t sp1 = line.find(' ');
  // A missing first space is carried over as npos, so the single test of sp2 below covers both.
  std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string::npos || line.substr(0, sp1) != "GET") {
    SendAll(fd, Page(404, "Not found", "There is nothing at this address."));
    return std::nullopt;
  }
  std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t q = target.find('?');
  if (target.substr(0, q) != kPath) {
    SendAll(fd, Page(404, "Not found", "There is nothing at this address."));
    return std::nullopt;
  }
  auto params = ParseQuery(q == std::string::npos ? "" : target.substr(q + 1));
  // The state is compared before error or code is looked at, so an answer from another sign-in can
  // neither finish nor fail this one.
  if (!params || !params->count("state") || params->at("state") != state) {
    SendAll(fd,
            Page(400, "Not this sign-in", "This answer does not belong to the sign-in Pebble Quest is waiting for."));
    return std::nullopt;
  }
  auto error = params->find("error");
  if (error != params->end()) {
    // "access_denied" is OAuth's code for a refusal by the user and is kept apart from other
    // errors, so that it can count as cancelled.
    bool denied = error->second == "access_denied";
    SendAll(fd, Page(200, denied ? "Sign-in cancelled" : "Sign-in failed",
                     "You can close this tab and go back to Pebble Quest."));
    return RedirectAnswer{denied ? RedirectAnswer::Kind::Denied : RedirectAnswer::Kind::Error, {}, error->second};
  }
  auto code = params->find("code");
  // The state matched, so this was the awaited answer. It ends the wait with an error instead of
  // letting the player sit until the deadline.
  if (code == params->end() || code->second.empty()) {
    SendAll(fd, Page(400, "Sign-in failed", "The answer carried no sign-in. You can close this tab."));
    return RedirectAnswer{RedirectAnswer::Kind::Error, {}, "the answer carried neither a code nor an error"};
  }
  SendAll(fd, Page(200, "Signed in", "You can close this tab and go back to Pebble Quest."));
  return RedirectAnswer{RedirectAnswer::Kind::Code, code->second, {}};
}

}  // namespace pq
