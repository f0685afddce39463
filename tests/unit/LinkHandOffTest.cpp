// The desktop's hand-off of links to a running game over its Unix-domain socket: what is
// delivered, what is refused, who may connect, and a socket left by a crash.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/LinkHandOff.h"

namespace pq {
namespace {

namespace fs = std::filesystem;

class LinkHandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / ("pq-links-" + std::to_string(::getpid()) + "-" + test);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    socket = (dir / "game.sock").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<LinkListener> Listen() {
    std::string error;
    auto listener = LinkListener::Open(
        socket, [this](const std::string& link) { delivered.push_back(link); }, error);
    EXPECT_TRUE(listener) << error;
    return listener;
  }

  // Polls until `done` holds or two seconds have passed, as the frames of a game would.
  template <class Done>
  void PollUntil(LinkListener& listener, Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      listener.Poll(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  fs::path dir;
  std::string socket;
  std::vector<std::string> delivered;
};

TEST_F(LinkHandOffTest, OnlyGameLinksWithinTheLengthArrive) {
  auto listener = Listen();
  ASSERT_TRUE(listener);
  struct Case {
    std::string sent;
    bool arrives;
  };
  const std::vector<Case> cases = {
      {"pebblequest://spin", true},
      {"PebbleQuest://task?a=1", true},
      {"pebblequest://webgf?x=" + std::string(kMaxLinkBytes - 22, 'y'), true},  // exactly the bound
      {"pebblequest://spin?x=" + std::string(kMaxLinkBytes, 'y'), false},
      {"https://example.com/", false},
      {"pebblequest", false},
      {"", false},
  };
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent.substr(0, 40));
    delivered.clear();
    std::string error;
    ASSERT_EQ(SendLink(socket, c.sent, error), HandOff::Delivered) << error;
    if (!c.arrives) ++refused;
    PollUntil(*listener, [&] { return c.arrives ? !delivered.empty() : listener->refused() == refused; });
    if (c.arrives) {
      ASSERT_EQ(delivered, std::vector<std::string>{c.sent});
    } else {
      EXPECT_TRUE(delivered.empty());
    }
    EXPECT_EQ(listener->refused(), refused);
  }
}

TEST_F(LinkHandOffTest, AnotherUsersConnectionIsRefused) {
  // The socket's directory and mode keep other users out; they are opened here so that the
  // listener's own check of the peer is what turns the connection away.
  ::chmod(dir.c_str(), 0711);
  auto listener = Listen();
  ASSERT_TRUE(listener);
  ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  ASSERT_EQ(::geteuid(), 0u) << "this test changes user: it needs to run as root";

  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    std::string error;
    ::_exit(SendLink(socket, "pebblequest://spin", error) == HandOff::Delivered ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect at all";
  PollUntil(*listener, [&] { return listener->refused() > 0 || !delivered.empty(); });
  EXPECT_EQ(listener->refused(), 1);
  EXPECT_TRUE(delivered.empty());

  // The owner's link still arrives.
  std::string error;
  ASSERT_EQ(SendLink(socket, "pebblequest://task", error), HandOff::Delivered) << error;
  PollUntil(*listener, [&] { return !delivered.empty(); });
  EXPECT_EQ(delivered, std::vector<std::string>{"pebblequest://task"});
}

TEST_F(LinkHandOffTest, AStaleSocketIsReplacedAndALiveOneIsNot) {
  {  // A game that crashed: its socket file stays, with nobody listening.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  ASSERT_TRUE(fs::is_socket(socket));
  std::string error;
  EXPECT_EQ(SendLink(socket, "pebblequest://spin", error), HandOff::NoGame);

  auto listener = Listen();
  ASSERT_TRUE(listener);
  struct stat st {};
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second game on the same data directory leaves the live socket alone.
  EXPECT_FALSE(LinkListener::Open(socket, nullptr, error));
  EXPECT_NE(error.find("another game"), std::string::npos) << error;
  ASSERT_EQ(SendLink(socket, "pebblequest://spin", error), HandOff::Delivered) << error;
  PollUntil(*listener, [&] { return !delivered.empty(); });
  EXPECT_EQ(delivered, std::vector<std::string>{"pebblequest://spin"});

  listener.reset();
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_EQ(SendLink(socket, "pebblequest://spin", error), HandOff::NoGame);
}

TEST_F(LinkHandOffTest, EachDataDirectoryHasItsOwnOwnerOnlySocket) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string savedValue = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  std::string error;
  std::string a = LinkSocketPath(dir / "a", error);
  EXPECT_EQ(LinkSocketPath(dir / "x" / ".." / "a", error), a);
  std::string b = LinkSocketPath(dir / "b", error);
  ASSERT_FALSE(a.empty()) << error;
  EXPECT_NE(a, b);
  const fs::path home = fs::path(a).parent_path();
  EXPECT_EQ(home.parent_path(), dir);
  EXPECT_EQ(fs::status(home).permissions() & fs::perms::all, fs::perms::owner_all);

  // A directory that others may enter is not used.
  ::chmod(home.c_str(), 0755);
  EXPECT_EQ(LinkSocketPath(dir / "a", error), "");
  EXPECT_NE(error.find("alone"), std::string::npos) << error;
  if (saved)
    ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace pq
