// A child process driven over pipes (the game with its automation driver, the server),
// killed when dropped; and where the test programs live.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pqtest {

using Clock = std::chrono::steady_clock;

inline std::filesystem::path ProgramDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// A child process with pipes on standard input and output; killed when it is dropped. Its
// standard error goes to `errFile` when one is named, else nowhere.
class Child {
 public:
  Child(const std::string& program, std::vector<std::string> args, std::vector<std::string> env = {},
        const std::string& errFile = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    std::string prog = program;
    argv.push_back(prog.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // A test program that crashes must not leave its children running.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      int err =
          errFile.empty() ? ::open("/dev/null", O_WRONLY) : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      for (auto& e : env) ::putenv(e.data());
      ::execv(prog.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~Child() {
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool ok() const { return pid_ > 0 && toChild_ >= 0; }
  pid_t pid() const { return pid_; }
  // Closes the child's standard input: it reads the end of its input.
  void CloseInput() {
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
  }

  bool Send(const std::string& line) {
    std::string text = line + "\n";
    return ::write(toChild_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // The next line of output, or nothing after `seconds`.
  std::optional<std::string> ReadLine(double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (true) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0) return std::nullopt;
      pollfd p{fromChild_, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, size_t(n));
    }
  }
  // One automation command and its answer.
  nlohmann::json Ask(const nlohmann::json& command, double seconds = 10) {
    if (!Send(command.dump())) return {{"ok", false}, {"error", "the client's input is closed"}};
    auto line = ReadLine(seconds);
    if (!line) return {{"ok", false}, {"error", "no answer"}};
    return nlohmann::json::parse(*line, nullptr, false);
  }
  // Sends `signal`, then waits as Wait does.
  int Signal(int signal, double seconds) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
    return Wait(seconds);
  }
  // The exit status, or -1 when it has not ended within `seconds`.
  int Wait(double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(5000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  bool reaped_ = false;
  std::string buffer_;
};

}  // namespace pqtest
