/*
 * Runs a child program and exchanges text lines with it over a socket pair. Start spawns the child
 * with one end as its standard input and output; Send and Poll move bytes through the out_ and in_
 * buffers on the other end. A socket error, end of stream or Stop leads to End, which resets the
 * descriptor and process id and hands the child to a detached thread for reaping.
 */
#include "webview/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace pq {

namespace {

// Waits for the child off the main thread; a child that does not go in time is killed.
void Reap(pid_t pid) {
  std::thread([pid] {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (Clock::now() < deadline) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      // An error other than EINTR, such as ECHILD, means there is no child left to wait for, so it
      // ends the wait just as a successful reap does.
      if (r == pid || (r < 0 && errno != EINTR)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

HelperProcess::~HelperProcess() { Stop(); }

bool HelperProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  // Stop comes before the clear because ending a running child records "stopped" in ended_, which
  // must not carry over into the new conversation.
  Stop();
  ended_.clear();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::string("no socket for the helper: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies, so the child keeps exactly these two.
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
  std::vector<std::string> argvText;
  argvText.push_back(program);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argvText, so it must be complete before this loop: growing it
  // afterwards could move the strings.
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // Our copy of the child's end is closed next, whether or not the spawn worked. While it stayed
  // open, Poll would never see end of stream after the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (rc != 0) {
    ::close(pair[0]);
    error = "the helper " + program + " cannot be started: " + std::strerror(rc);
    return false;
  }
  ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  fd_ = pair[0];
  pid_ = pid;
  return true;
}

void HelperProcess::Send(const std::string& line) {
  if (fd_ < 0) return;
  std::string clean = line;
  for (char& c : clean)
    if (c == '\n' || c == '\r') c = ' ';
  out_ += clean;
  out_ += '\n';
  Flush();
}

void HelperProcess::Flush() {
  while (fd_ >= 0 && !out_.empty()) {
    ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // The socket may take only part of the queue: with 100 bytes waiting and 60 accepted, the
      // last 40 stay in front for the next try.
      out_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    End(std::string("the helper stopped reading: ") + std::strerror(errno));
  }
}

std::vector<std::string> HelperProcess::Poll() {
  std::vector<std::string> lines;
  Flush();
  char buffer[4096];
  while (fd_ >= 0) {
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      in_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    End(n == 0 ? "the helper went away" : std::string("the helper's socket failed: ") + std::strerror(errno));
  }
  // Only text up to the last newline is handed over: "a\nb\nc" yields "a" and "b", and "c" stays
  // in in_ until its newline arrives. Lines received before the child ended are still returned.
  size_t start = 0;
  for (size_t nl = in_.find('\n'); nl != std::string::npos; nl = in_.find('\n', start)) {
    lines.push_back(in_.substr(start, nl - start));
    start = nl + 1;
  }
  in_.erase(0, start);
  return lines;
}

// The first reason is kept, so a later Stop does not overwrite the real cause.
void HelperProcess::End(const std::string& why) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  out_.clear();
  if (ended_.empty()) ended_ = why;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    Reap(pid_);
  }
  pid_ = -1;
}

void HelperProcess::Stop() {
  if (fd_ >= 0 || pid_ > 0) End("stopped");
}

}  // namespace pq
