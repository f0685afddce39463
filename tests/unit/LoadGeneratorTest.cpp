// The load generator program (pebblequest-loadgen, built next to the tests) for a short run
// against the real server on loopback: it must get through the game's request flows without
// a single error, and the server must have paid what it reported.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Endpoints.h"
#include "tests/unit/ServerTestClient.h"

namespace {

std::filesystem::path LoadGeneratorProgram() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "pebblequest-loadgen";
}

struct ProgramRun {
  int status = -1;  // exit status; -1 when it had to be stopped
  std::string output;
};

// Runs the program with `args`, collecting its standard output; stopped by its pid when it
// is still running after `limit`.
ProgramRun RunProgram(const std::filesystem::path& program, std::vector<std::string> args, std::chrono::seconds limit) {
  ProgramRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  std::string path = program.string();
  std::vector<char*> argv = {path.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool open = true;
  while (open && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0)
      open = false;
    else
      run.output.append(buffer, std::size_t(n));
  }
  ::close(fds[0]);
  if (open) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!open && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

long long Number(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return -1;
  return std::stoll(m[1]);
}

TEST(LoadGeneratorTest, FourPlayersForOneSecondPlayWithoutErrors) {
  if (!std::filesystem::exists(LoadGeneratorProgram())) {
    GTEST_SKIP() << LoadGeneratorProgram() << " is not built; build the pebblequest-loadgen target first";
  }
  pqtest::TestServer server;
  ASSERT_TRUE(server.Running());
  ProgramRun run =
      RunProgram(LoadGeneratorProgram(),
                 {"--server", server.Runner().BaseUrl(), "--public-key",
                  (server.Dir().Path() / "data" / "rsa_public.b64").string(), "--players", "4", "--seconds", "1"},
                 std::chrono::seconds(60));
  ASSERT_EQ(run.status, 0) << run.output;
  long long requests = Number(run.output, R"(requests: (\d+) in)");
  EXPECT_GT(requests, 0) << run.output;
  EXPECT_EQ(Number(run.output, R"(errors: (\d+))"), 0) << run.output;

  // What the report counted reached the server, and the players really played: each one
  // signed in, finished levels and was paid.
  std::string metrics = pqtest::MetricsCall(server.Port()).body;
  long long answered = 0;
  std::regex line(R"re(pq_requests_total\{path="([^"]+)",status="(\d+)",code="(-?\d*)"\} (\d+))re");
  std::map<std::string, long long> successes;
  for (std::sregex_iterator it(metrics.begin(), metrics.end(), line), end; it != end; ++it) {
    if ((*it)[1] == "/metrics") continue;
    answered += std::stoll((*it)[4]);
    EXPECT_EQ((*it)[2], "200") << "no request failed on the server: " << it->str();
    if ((*it)[3] == "1") successes[(*it)[1]] += std::stoll((*it)[4]);
  }
  EXPECT_EQ(answered, requests) << metrics;
  auto successesAt = [&](const pq::protocol::Endpoint& e) { return successes[std::string(e.path)]; };
  EXPECT_EQ(successesAt(pq::protocol::kAuthDevice), 4);
  EXPECT_GT(successesAt(pq::protocol::kGetRewardByStar), 0) << metrics;
  EXPECT_GT(successesAt(pq::protocol::kGetLuckyDrawReward), 0) << metrics;
  EXPECT_GT(successesAt(pq::protocol::kGetBoxReward), 0) << metrics;
}

}  // namespace
