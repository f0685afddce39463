// A virtual X display (Xvfb) of a test's own number, for tests that look at real windows. A
// display left by a server that was killed (its lock names a process that is gone) is taken
// over; one in use is not. Stopped with SIGTERM, so that it removes its lock.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/unit/ChildProcess.h"

namespace pqtest {

class VirtualDisplay {
 public:
  // True when the programs the window tests use are there.
  static bool Available() {
    return std::system(
               "command -v Xvfb > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1 && "
               "command -v xwd > /dev/null 2>&1") == 0;
  }

  VirtualDisplay(int number, const std::string& size) : number_(number) {
    const std::string n = std::to_string(number);
    const std::filesystem::path lockFile = "/tmp/.X" + n + "-lock", socket = "/tmp/.X11-unix/X" + n;
    if (std::ifstream lock(lockFile); lock) {
      long owner = 0;
      lock >> owner;
      if (owner > 0 && ::kill(static_cast<pid_t>(owner), 0) != 0) {
        std::filesystem::remove(lockFile);
        std::filesystem::remove(socket);
      }
    }
    if (std::filesystem::exists(socket)) {
      error_ = "display :" + n + " is taken";
      return;
    }
    server_ = std::make_unique<Child>("/usr/bin/Xvfb",
                                      std::vector<std::string>{":" + n, "-screen", "0", size, "-nolisten", "tcp"});
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(socket)) error_ = "Xvfb did not come up on :" + n;
  }
  ~VirtualDisplay() {
    if (server_) server_->Signal(SIGTERM, 5);
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::string name() const { return ":" + std::to_string(number_); }
  // "DISPLAY=:N " before a shell command.
  std::string env() const { return "DISPLAY=" + name() + " "; }

 private:
  int number_;
  std::string error_;
  std::unique_ptr<Child> server_;
};

}  // namespace pqtest
