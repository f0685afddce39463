// HelperProcess: a child program spoken to in lines, its standard input and output joined to
// one local socket of ours. Nothing here blocks: Send queues a line and writes what the
// socket takes, Poll reads what has arrived and hands over whole lines. A child that dies
// only ends the conversation (a write to it raises no signal); the child is told to stop
// when the socket closes and is reaped off the main thread.
// Lifetime: Stop() (or destruction) closes the socket, sends SIGTERM and leaves the waiting
// to a thread of its own, which kills the child if it has not gone within two seconds.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace pq {

class HelperProcess {
 public:
  HelperProcess() = default;
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Starts `program` with `args`; false with a reason when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);
  // Queues one line (a newline is added; any newline inside is replaced by a space).
  void Send(const std::string& line);
  // Writes what is queued and reads what has come; returns the whole lines received.
  std::vector<std::string> Poll();
  void Stop();

  bool running() const { return fd_ >= 0; }
  pid_t pid() const { return pid_; }
  // Why the conversation ended (empty while it runs or before it started).
  const std::string& ended() const { return ended_; }

 private:
  void Flush();
  void End(const std::string& why);

  int fd_ = -1;
  pid_t pid_ = -1;
  std::string out_;  // queued, not yet written
  std::string in_;   // read, not yet a whole line
  std::string ended_;
};

}  // namespace pq
