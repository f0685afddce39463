/*
 * Passes a link from a newly started process to the game already running, over a Unix-domain
 * stream socket. Both sides derive the same path from the data directory through LinkSocketPath. A
 * sender that gets NoGame can take the role of the game and open the listener. From then on each
 * poll accepts connections, collects their bytes and hands complete links to the callback. No
 * answer goes back to the sender.
 */
#include "app/LinkHandOff.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Log.h"

namespace pq {

namespace {

// Reads errno, so it has to run before close or another call that may change it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The path needs room for its closing zero: with the 108 bytes Linux gives sun_path, 107
// characters fit and 108 are refused. An empty path is refused because a leading zero byte would
// name an abstract socket, not a file.
bool Address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The caller owns the descriptor. On -1 errno tells why, and both callers decide by it.
int Connect(const std::string& path) {
  sockaddr_un address;
  if (!Address(path, address)) {
    // No system call has failed here, so errno is set by hand; otherwise callers would judge by a
    // stale value.
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // close may overwrite errno, which callers still need from connect.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// FNV-1a: a short, stable name for a data directory's socket.
std::string Fingerprint(const std::string& text) {
  // Sender and listener compute this separately, so changing the numbers would make a new build
  // miss a game running from an older one.
  std::uint64_t hash = 1469598103934665603ull;
  // Unsigned, so that a byte such as 0xC3 is not sign-extended before it enters the hash.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof(out), "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

}  // namespace

bool IsGameLink(std::string_view text) {
  static constexpr std::string_view kScheme = "pebblequest:";
  if (text.size() < kScheme.size() || text.size() > kMaxLinkBytes) return false;
  // Folds ASCII letters only, independent of the locale: "PebbleQuest:" matches. The length test
  // above keeps the index in range.
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  // The cast keeps UTF-8 bytes from 0x80 up from looking negative and being refused. A line feed
  // is refused too, as it ends a link on the socket.
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string LinkSocketPath(const std::filesystem::path& dataDir, std::string& error) {
  std::filesystem::path base = "/tmp";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') base = runtime;
  const uid_t uid = ::geteuid();
  std::filesystem::path dir = base / ("pebblequest-" + std::to_string(uid));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Errno(("cannot make " + dir.string()).c_str());
    return "";
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in place of the directory fails the test
  // below.
  if (::lstat(dir.c_str(), &st) != 0) {
    error = Errno(("cannot look at " + dir.string()).c_str());
    return "";
  }
  // In a shared /tmp someone else may have made it first: only a directory of ours alone will do.
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0) {
    error = dir.string() + " is not a directory of this user's alone (mode 0700)";
    return "";
  }
  // Different spellings must give one key: "data" started from /home/u and "/home/u/x/../data"
  // both become "/home/u/data".
  std::string key = std::filesystem::absolute(dataDir).lexically_normal().string();
  std::string path = (dir / (Fingerprint(key) + ".sock")).string();
  sockaddr_un address;
  if (!Address(path, address)) {
    error = "the socket path " + path + " is too long";
    return "";
  }
  return path;
}

// Delivered means that all bytes were written. The listener may still refuse the link, and the
// sender does not learn of it.
HandOff SendLink(const std::string& socketPath, std::string_view link, std::string& error) {
  int fd = Connect(socketPath);
  if (fd < 0) {
    // Either there is no socket file, or one is left over with nobody listening.
    if (errno == ENOENT || errno == ECONNREFUSED) return HandOff::NoGame;
    error = Errno(("cannot reach the running game at " + socketPath).c_str());
    return HandOff::Failed;
  }
  // Limits each send to two seconds, so a game that has stopped reading cannot hang this process.
  timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  std::string text = std::string(link) + "\n";
  std::size_t sent = 0;
  while (sent < text.size()) {
    // Without MSG_NOSIGNAL a game closing early would kill the sender with SIGPIPE. A send may
    // also take only part of the text, hence the loop.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Errno("cannot write the link to the running game");
      ::close(fd);
      return HandOff::Failed;
    }
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return HandOff::Delivered;
}

// ---------------------------------------------------------------- listener

std::unique_ptr<LinkListener> LinkListener::Open(const std::string& socketPath, Deliver deliver, std::string& error) {
  sockaddr_un address;
  if (!Address(socketPath, address)) {
    error = "the socket path is empty or too long";
    return nullptr;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = Errno("socket");
    return nullptr;
  }
  auto bind = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)); };
  int bound = bind();
  if (bound != 0 && errno == EADDRINUSE) {
    // A live game sees this probe as a connection without text and drops it silently.
    int probe = Connect(socketPath);
    if (probe >= 0) {
      ::close(probe);
      ::close(fd);
      error = "another game listens on " + socketPath;
      return nullptr;
    }
    // errno still holds the reason from Connect and is tested next, so no call that could change
    // it belongs here.
    struct stat st {};
    // Nobody answers: a game that crashed left it. Only a socket is removed.
    if (errno == ECONNREFUSED && ::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      ::unlink(socketPath.c_str());
      bound = bind();
    } else {
      // Puts back the original reason for the message below, since the probe has changed errno.
      errno = EADDRINUSE;
    }
  }
  if (bound != 0) {
    error = Errno(("cannot listen on " + socketPath).c_str());
    ::close(fd);
    return nullptr;
  }
  // The mode is set before listening starts, so nobody can connect while the file still has its
  // default mode.
  if (::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    error = Errno(("cannot listen on " + socketPath).c_str());
    ::close(fd);
    ::unlink(socketPath.c_str());
    return nullptr;
  }
  return std::unique_ptr<LinkListener>(new LinkListener(fd, socketPath, std::move(deliver)));
}

LinkListener::LinkListener(int fd, std::string path, Deliver deliver)
    : fd_(fd), path_(std::move(path)), deliver_(std::move(deliver)) {}

LinkListener::~LinkListener() {
  for (Connection& c : connections_) ::close(c.fd);
  ::close(fd_);
  ::unlink(path_.c_str());
}

// Accepting first lets a link that is already waiting arrive in the same frame. The callback runs
// inside erase_if, so it must not poll or destroy this listener.
void LinkListener::Poll(double) {
  Accept();
  std::erase_if(connections_, [this](Connection& c) { return !Read(c); });
}

void LinkListener::Refuse(const std::string& why) {
  ++refused_;
  engine::Log::Warning("link refused: " + why);
}

void LinkListener::Accept() {
  // A bounded number a frame, so that a flood of connections cannot hold up the frame.
  for (int taken = 0; taken < 2 * kMaxConnections; ++taken) {
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) return;  // none waiting (or a connection that went before it was taken)
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      ::close(c);
      Refuse("the connection is another user's");
      continue;
    }
    if (static_cast<int>(connections_.size()) >= kMaxConnections) {
      ::close(c);
      Refuse("too many connections at once");
      continue;
    }
    connections_.push_back({c, {}, std::chrono::steady_clock::now() + kConnectionTime});
  }
}

// Each path that returns false has closed the descriptor, and Poll then drops the entry. True
// means nothing more has arrived yet and the deadline has not passed.
bool LinkListener::Read(Connection& c) {
  char buffer[512];
  while (true) {
    ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), 0);
    if (n > 0) {
      c.text.append(buffer, static_cast<std::size_t>(n));
      // Must come before the size test: a link of exactly 2048 bytes has its line feed at index
      // 2048, which makes the text 2049 bytes long yet valid. Bytes after the line feed are
      // dropped.
      if (std::size_t end = c.text.find('\n'); end != std::string::npos && end <= kMaxLinkBytes) {
        c.text.resize(end);
        Finish(c, true);
        return false;
      }
      if (c.text.size() > kMaxLinkBytes) {
        Finish(c, false);
        return false;
      }
      continue;
    }
    if (n == 0) {
      if (c.text.empty()) {
        ::close(c.fd);  // a connection that only looked whether a game listens
        return false;
      }
      Finish(c, true);
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The deadline is looked at only when no bytes are waiting, so data already received still
      // counts.
      if (std::chrono::steady_clock::now() < c.deadline) return true;
      Refuse("the link did not arrive in time");
    } else {
      Refuse(Errno("reading the link"));
    }
    ::close(c.fd);
    return false;
  }
}

// Closes the connection before delivering, so the sender's end does not stay open while the
// callback runs.
void LinkListener::Finish(Connection& c, bool complete) {
  ::close(c.fd);
  if (!complete) return Refuse("the link is longer than " + std::to_string(kMaxLinkBytes) + " bytes");
  if (!IsGameLink(c.text)) return Refuse("not a pebblequest: link");
  if (deliver_) deliver_(c.text);
}

}  // namespace pq
