// A throwaway PostgreSQL 15 cluster for tests: initdb into a fresh temporary directory, start
// it with pg_ctl on a free loopback port (and a socket directory of its own), and stop and
// remove it again when the object is destroyed. When the tests run as root the cluster runs
// as the unprivileged user "nobody", since PostgreSQL refuses to run as root. Available() is
// false, with Problem() saying why, when the binaries are absent or the cluster cannot start;
// callers skip on absent binaries and fail on anything else.
#pragma once

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pqtest {

class PostgresCluster {
 public:
  static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";

  PostgresCluster() { Start(); }
  ~PostgresCluster() { Stop(); }
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  bool Available() const { return !uri.empty(); }
  bool BinariesMissing() const { return missing; }
  const std::string& Problem() const { return problem; }
  // libpq address of the cluster's "postgres" database, as superuser "postgres".
  const std::string& Uri() const { return uri; }

  // A fresh, empty database in the cluster, so that tests of one process do not share state.
  std::string NewDatabase(const std::string& name) {
    std::string out;
    if (Run(Bin("psql") + " -q -h 127.0.0.1 -p " + std::to_string(port) +
                " -U postgres -d postgres -c 'CREATE DATABASE " + name + "'",
            out) != 0) {
      problem = "cannot create database " + name + ": " + out;
      return {};
    }
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port) + "/" + name;
  }

 private:
  static std::string Bin(const char* tool) { return std::string(kBinDir) + "/" + tool; }

  // Runs a shell command (ours, on paths of our own temporary directory) as the cluster's
  // user and returns its exit status, with its output in `out`.
  int Run(const std::string& command, std::string& out) const {
    std::string line = asUser.empty() ? command : "runuser -u " + asUser + " -- " + command;
    FILE* pipe = ::popen((line + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    out.clear();
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
  }

  void Start() {
    if (!std::filesystem::exists(Bin("initdb")) || !std::filesystem::exists(Bin("pg_ctl"))) {
      missing = true;
      problem = std::string("PostgreSQL 15 is not installed (no ") + kBinDir + "/initdb)";
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "pq-pg-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) dir = made;
    if (dir.empty()) {
      problem = "cannot make a temporary directory";
      return;
    }
    if (::geteuid() == 0) {
      asUser = "nobody";
      passwd* user = ::getpwnam(asUser.c_str());
      if (!user || ::chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0) {
        problem = "cannot hand " + dir.string() + " to the user nobody";
        return;
      }
    }
    std::string out;
    if (Run(Bin("initdb") + " -D " + (dir / "data").string() + " -A trust -U postgres -E UTF8 --locale=C --no-sync",
            out) != 0) {
      problem = "initdb failed: " + out;
      return;
    }
    // Another process may take the port between our probe and the start; try a few.
    for (int attempt = 0; attempt < 4 && uri.empty(); ++attempt) {
      port = FreePort();
      std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port) +
                            " -c unix_socket_directories=" + dir.string() +
                            " -c fsync=off -c synchronous_commit=off -c max_connections=60";
      if (Run(Bin("pg_ctl") + " -D " + (dir / "data").string() + " -l " + (dir / "log").string() + " -w -t 60 -o '" +
                  options + "' start",
              out) == 0) {
        started = true;
        uri = "postgresql://postgres@127.0.0.1:" + std::to_string(port) + "/postgres";
      } else {
        problem = "pg_ctl start failed: " + out;
      }
    }
  }

  void Stop() {
    std::string out;
    if (started) Run(Bin("pg_ctl") + " -D " + (dir / "data").string() + " -m immediate -w -t 30 stop", out);
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  std::filesystem::path dir;
  std::string asUser;
  std::string uri;
  std::string problem;
  int port = 0;
  bool missing = false;
  bool started = false;
};

}  // namespace pqtest
