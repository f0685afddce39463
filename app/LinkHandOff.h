// The desktop's delivery of game links to a game that is already running. A second
// `pebblequest` started with a link connects to the Unix-domain socket of the game that runs on
// the same data directory, writes the link and exits; that game's LinkListener, polled once
// per frame, reads it without blocking the frame and raises it as the engine's deep-link
// activation on the main thread. Games with other data directories have other sockets and run
// side by side.
//
// The socket is the owner's alone: it lies in a directory of mode 0700 that this user owns
// (under $XDG_RUNTIME_DIR, else /tmp), it has mode 0600, and the listener refuses a peer whose
// uid (SO_PEERCRED) is not its own. One link per connection, at most kMaxLinkBytes, ending at a
// line feed or at the end of the connection; anything that is not a "pebblequest:" link is
// refused. A socket left behind by a game that crashed is replaced; a live one never is.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"

namespace pq {

constexpr std::size_t kMaxLinkBytes = 2048;

// A "pebblequest:" link (scheme in any case) of at most kMaxLinkBytes, without control
// characters.
bool IsGameLink(std::string_view text);

// The socket of the game on `dataDir`, its directory made owner-only first; "" with the reason
// in `error` when the directory is not this user's alone or the path would be too long.
std::string LinkSocketPath(const std::filesystem::path& dataDir, std::string& error);

enum class HandOff {
  Delivered,  // a running game took the link
  NoGame,     // nothing listens on the socket: this process is the game
  Failed,     // something listens but the link could not be written (`error` says why)
};
HandOff SendLink(const std::string& socketPath, std::string_view link, std::string& error);

class LinkListener : public engine::Poller {
 public:
  using Deliver = std::function<void(const std::string& link)>;
  static constexpr int kMaxConnections = 8;
  static constexpr std::chrono::milliseconds kConnectionTime{2000};

  // Listens on `socketPath`, replacing a stale socket there. Nothing, with the reason in
  // `error`, when another game listens there already or the socket cannot be made.
  static std::unique_ptr<LinkListener> Open(const std::string& socketPath, Deliver deliver, std::string& error);
  ~LinkListener() override;
  LinkListener(const LinkListener&) = delete;
  LinkListener& operator=(const LinkListener&) = delete;

  // Accepts waiting connections and reads what has arrived; never waits.
  void Poll(double maxWaitSeconds) override;
  bool busy() const override { return false; }

  const std::string& path() const { return path_; }
  int refused() const { return refused_; }  // connections turned away, for the tests

 private:
  struct Connection {
    int fd = -1;
    std::string text;
    std::chrono::steady_clock::time_point deadline;
  };
  LinkListener(int fd, std::string path, Deliver deliver);
  void Accept();
  // False once the connection is finished with.
  bool Read(Connection& c);
  void Finish(Connection& c, bool complete);
  void Refuse(const std::string& why);

  int fd_ = -1;
  std::string path_;
  Deliver deliver_;
  std::vector<Connection> connections_;
  int refused_ = 0;
};

}  // namespace pq
