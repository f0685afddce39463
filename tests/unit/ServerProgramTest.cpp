// The pebblequest-server program as a child process: keygen, serve on an ephemeral port
// (the bound address is read from its first line of output), the admin command beside the
// running server, and a clean exit on SIGTERM.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/unit/ServerTestClient.h"

namespace {

std::filesystem::path ServerProgram() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path() / "pebblequest-server";
}

int RunProgram(const std::string& args, std::string* output = nullptr) {
  std::string command = ServerProgram().string() + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A "serve" child whose standard output is read line by line.
class ServeProcess {
 public:
  explicit ServeProcess(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string program = ServerProgram().string();
    std::vector<char*> argv = {program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }
  ~ServeProcess() {
    if (pid > 0 && !exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }

  // The next line of output, or empty after `limit`.
  std::string ReadLine(std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(out, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  // Sends the signal and waits for the exit; the exit status, or -1 when it did not end in time.
  int Signal(int signal, std::chrono::seconds limit) {
    ::kill(pid, signal);
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  pid_t pid = -1;

 private:
  int out = -1;
  bool exited = false;
};

TEST(ServerProgramTest, KeygenServeAdminAndStopOnSigterm) {
  if (!std::filesystem::exists(ServerProgram())) {
    GTEST_SKIP() << ServerProgram() << " is not built; build the pebblequest-server target first";
  }
  pqtest::ScratchDir dir;
  std::string data = (dir / "data").string();
  std::string output;
  ASSERT_EQ(RunProgram("keygen --data-dir " + data, &output), 0) << output;
  EXPECT_NE(RunProgram("keygen --data-dir " + data, &output), 0) << "an existing key pair is kept";
  EXPECT_NE(output.find("already exists"), std::string::npos) << output;

  pqtest::WriteBytes(dir / "config.json",
                     nlohmann::json{{"webDir", std::string(PQ_ASSETS_DIR) + "/server/web"}, {"logLevel", "warn"}}.dump());
  ServeProcess serve({"serve", "--data-dir", data, "--listen", "127.0.0.1:0", "--rules",
                      std::string(PQ_ASSETS_DIR) + "/server/rules.json", "--config", (dir / "config.json").string()});
  ASSERT_GT(serve.pid, 0);
  std::string line = serve.ReadLine(std::chrono::seconds(20));
  const std::string prefix = "listening on http://127.0.0.1:";
  ASSERT_EQ(line.substr(0, prefix.size()), prefix) << "first line: " << line;
  auto port = (unsigned short)std::stoi(line.substr(prefix.size()));
  ASSERT_GT(port, 0);
  EXPECT_EQ(pqtest::HttpCall(port, "GET", "/healthz").body, "ok");

  pq::CryptoSettings settings;
  settings.rsaPublicKey = pqtest::ReadBytes(dir / "data" / "rsa_public.b64");
  while (!settings.rsaPublicKey.empty() && settings.rsaPublicKey.back() == '\n') settings.rsaPublicKey.pop_back();
  pqtest::GameClient client(port, settings);
  nlohmann::json auth = client.AuthDevice("\"device-program\"");
  ASSERT_EQ(auth.value("code", -1), 1) << auth.dump();
  std::string uid = auth["data"]["userInfo"]["uid"];
  std::string token = auth["data"]["token"];

  // The admin command works on the database of the running server.
  ASSERT_EQ(RunProgram("admin suspend " + uid + " --data-dir " + data, &output), 0) << output;
  EXPECT_NE(client.Get("/levelGame/shop/shopList", token).Json().value("code", 1), 1);
  ASSERT_EQ(RunProgram("admin restore " + uid + " --data-dir " + data, &output), 0) << output;
  EXPECT_EQ(client.Get("/levelGame/shop/shopList", token).Json().value("code", -1), 1);
  EXPECT_NE(RunProgram("admin suspend 999999 --data-dir " + data, &output), 0);
  EXPECT_NE(RunProgram("admin ban " + uid + " --data-dir " + data, &output), 0);

  EXPECT_EQ(serve.Signal(SIGTERM, std::chrono::seconds(15)), 0);
  EXPECT_FALSE(pqtest::HttpCall(port, "GET", "/healthz").connected);
}

TEST(ServerProgramTest, ServeRefusesToStartWithoutAKeyPairOrWithBadSettings) {
  if (!std::filesystem::exists(ServerProgram())) {
    GTEST_SKIP() << ServerProgram() << " is not built; build the pebblequest-server target first";
  }
  pqtest::ScratchDir dir;
  std::string output;
  EXPECT_NE(RunProgram("serve --data-dir " + (dir / "none").string() + " --listen 127.0.0.1:0", &output), 0);
  EXPECT_NE(output.find("keygen"), std::string::npos) << output;
  pqtest::WriteBytes(dir / "bad.json", R"({"listen": "127.0.0.1:0", "unknownSetting": 1})");
  EXPECT_NE(RunProgram("serve --config " + (dir / "bad.json").string(), &output), 0);
  EXPECT_NE(output.find("unknownSetting"), std::string::npos) << output;
}

}  // namespace
