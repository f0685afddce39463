// The game server's capacity, measured against what bounds it, in one run on loopback:
//
//  1. RSA-2048 private decryptions per second on the cores the server gets (the work every
//     enveloped POST cannot avoid), done as the server does them, one thread per core;
//  2. the server (pebblequest-server, pinned to those cores) answering enveloped POSTs of
//     the install-referrer report from keep-alive connections on the other cores, with every
//     request sealed afresh as the game seals it. 1 and 2 alternate for a few rounds, so that
//     both meet the same machine; the ratio 2 / 1 is printed per round and as the median;
//  3. the load generator (pebblequest-loadgen, 64 players for 10 s, on the client cores)
//     against the same server: requests per second and latency percentiles.
//
// Usage: bench_server [--server-cores N] [--seconds S] [--rounds R] [--connections C]
//                     [--workers W] [--players P] [--load-seconds S] [--db sqlite|postgresql://...]
//        bench_server token --server URL --public-key FILE [--device TEXT]
//            authenticates one device and prints its session token (bench/server_vs_nginx.sh).
// The server and the load generator are found next to this program; every process started
// here is stopped by its pid, and the scratch directory is removed at the end.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio, whose coroutine support uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/HttpClient.h"
#include "net/SafetyManager.h"
#include "protocol/Endpoints.h"
#include "protocol/RecordJson.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::filesystem::path ProgramDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// ---------------------------------------------------------------- cores

std::vector<int> AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cores.push_back(c);
  }
  return cores;
}

cpu_set_t SetOf(const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cores) CPU_SET(c, &set);
  return set;
}

std::string CoreList(const std::vector<int>& cores) {
  std::string out;
  for (std::size_t i = 0; i < cores.size(); ++i) {
    std::size_t j = i;
    while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1) ++j;
    if (!out.empty()) out += ",";
    out += std::to_string(cores[i]) + (j > i ? "-" + std::to_string(cores[j]) : "");
    i = j;
  }
  return out;
}

// ---------------------------------------------------------------- child processes

// A program started with its standard output on a pipe, optionally pinned to cores. Killed
// by its pid if still running when destroyed.
class Child {
 public:
  Child(const std::filesystem::path& program, std::vector<std::string> args, const std::vector<int>& cores = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string path = program.string();
    std::vector<char*> argv = {path.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    cpu_set_t set = SetOf(cores);
    pid = ::fork();
    if (pid == 0) {
      if (!cores.empty()) sched_setaffinity(0, sizeof set, &set);
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (pid > 0 && !exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }

  // The next line of output, empty after `seconds` or at the end.
  std::string ReadLine(double seconds) {
    auto start = Clock::now();
    std::string line;
    while (Since(start) < seconds) {
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(out, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  // All output until the program ends (or `seconds` pass: then it is killed); the exit status.
  int Finish(double seconds, std::string& text) {
    auto start = Clock::now();
    bool open = true;
    while (open && Since(start) < seconds) {
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0)
        open = false;
      else
        text.append(buffer, std::size_t(n));
    }
    if (open) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    exited = true;
    return !open && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // SIGTERM, then waits for the exit.
  void Stop() {
    if (pid <= 0 || exited) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) {
        exited = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // User and system CPU seconds the process has used so far.
  double CpuSeconds() const {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);
      if (i == 15) break;
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
  }

  pid_t pid = -1;

 private:
  int out = -1;
  bool exited = false;
};

int Run(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& output) {
  Child child(program, args);
  return child.Finish(60, output);
}

// ---------------------------------------------------------------- HTTP

// One keep-alive connection; reconnects after a fault.
class Connection {
 public:
  explicit Connection(unsigned short port) : port(port) {}

  // The reply body, or nullopt on a transport fault or an HTTP error status.
  std::optional<std::string> Call(http::verb method, const std::string& target,
                                  const std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& body) {
    try {
      if (!stream) {
        stream = std::make_unique<beast::tcp_stream>(ioc);
        stream->expires_after(std::chrono::seconds(10));
        stream->connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        stream->socket().set_option(asio::ip::tcp::no_delay(true));
      }
      http::request<http::string_body> request(method, target, 11);
      request.set(http::field::host, "127.0.0.1");
      for (const auto& [name, value] : headers) request.insert(name, value);
      request.body() = body;
      if (method == http::verb::post) request.prepare_payload();
      stream->expires_after(std::chrono::seconds(10));
      http::write(*stream, request);
      http::response<http::string_body> response;
      http::read(*stream, buffer, response);
      if (!response.keep_alive()) Reset();
      if (response.result_int() >= 400) return std::nullopt;
      return std::move(response.body());
    } catch (const std::exception&) {
      Reset();
      return std::nullopt;
    }
  }

 private:
  void Reset() {
    stream.reset();
    buffer.clear();
  }
  unsigned short port;
  asio::io_context ioc;
  std::unique_ptr<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
};

struct Session {
  std::string uid, token;
};

// The game's side: envelopes from the client's own code, headers as the game sends them.
class Game {
 public:
  Game(unsigned short port, const std::string& publicKey) : port(port) {
    pq::CryptoSettings settings;
    settings.rsaPublicKey = publicKey;
    safety = std::make_unique<pq::SafetyManager>(settings);
  }

  std::optional<std::string> Post(Connection& c, const std::string& path, const std::string& body,
                                  const std::string& uid, const std::string& token, bool identity) const {
    auto sealed = safety->GetSafetyInfo(body, uid);
    if (!sealed) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", sealed->contentTypeValue}};
    if (!token.empty()) headers.emplace_back("token", token);
    if (identity) {
      headers.emplace_back("rcs", safety->Encrypt_AES(safety->Settings().packageIdentifier).value_or(""));
      headers.emplace_back("platform", "2");
    }
    headers.emplace_back("reqID", sealed->reqID);
    headers.emplace_back("reqTag", sealed->reqTag);
    return c.Call(http::verb::post, path, headers, "reqBody=" + pq::HttpClient::PercentEncode(sealed->content));
  }

  std::optional<Session> Authenticate(Connection& c, const std::string& device) const {
    auto text = Post(c, std::string(pq::protocol::kAuthDevice.path), json{{"device", device}}.dump(), "0", "", true);
    json reply = json::parse(text.value_or(""), nullptr, false);
    if (!reply.is_object() || reply.value("code", -1) != 1) return std::nullopt;
    return Session{reply["data"]["userInfo"].value("uid", ""), reply["data"].value("token", "")};
  }

  unsigned short port;

 private:
  std::unique_ptr<pq::SafetyManager> safety;
};

bool Succeeded(const std::optional<std::string>& text) {
  // Our replies begin with the code; parsing the whole reply would load the client cores.
  return text && text->rfind("{\"code\":1", 0) == 0;
}

// ---------------------------------------------------------------- the RSA floor

struct RsaFloor {
  double perSecond = 0;
  double cpuPerOp = 0;  // CPU seconds of one decryption, whatever else the cores were doing
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Private decryptions per second by `threads` threads, each one done as the server opens an
// envelope: a context from the key, PKCS#1 v1.5 padding, one decryption.
RsaFloor RsaRate(EVP_PKEY* key, int threads, double seconds) {
  std::string block(std::size_t(EVP_PKEY_get_size(key)), '\0');
  {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    const unsigned char material[48] = {1, 2, 3};
    std::size_t size = block.size();
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(block.data()), &size, material, sizeof material);
    EVP_PKEY_CTX_free(ctx);
  }
  std::atomic<long> done{0};
  std::atomic<bool> failed{false};
  std::mutex cpuMutex;
  double cpu = 0;
  auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      long n = 0;
      double cpu0 = ThreadCpuSeconds();
      unsigned char out[512];
      while (Since(start) < seconds) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
        std::size_t size = sizeof out;
        bool ok =
            ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_decrypt(ctx, out, &size, reinterpret_cast<const unsigned char*>(block.data()), block.size()) > 0;
        EVP_PKEY_CTX_free(ctx);
        if (!ok) failed = true;
        ++n;
      }
      done += n;
      std::lock_guard lock(cpuMutex);
      cpu += ThreadCpuSeconds() - cpu0;
    });
  }
  for (auto& w : workers) w.join();
  if (failed) std::cerr << "bench_server: an RSA decryption failed\n";
  return {double(done) / Since(start), done > 0 ? cpu / double(done) : 0};
}

// ---------------------------------------------------------------- the server under load

struct Throughput {
  double perSecond = 0;
  long requests = 0, failures = 0;
  double serverCores = 0;  // CPU seconds the server used per second of the measurement
};

// Enveloped POSTs from `connections` threads (one session each) for `seconds` after a warm-up.
Throughput PostLoad(const Game& game, Child& server, int connections, double seconds) {
  std::vector<Session> sessions;
  {
    Connection c(game.port);
    for (int i = 0; i < connections; ++i) {
      auto s = game.Authenticate(c, "bench-post-" + std::to_string(i));
      if (!s) {
        std::cerr << "bench_server: device authentication failed\n";
        return {};
      }
      sessions.push_back(*s);
    }
  }
  const double warmUp = 0.5;
  std::atomic<long> requests{0}, failures{0};
  std::atomic<bool> measuring{false}, stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&, i] {
      Connection c(game.port);
      const Session& s = sessions[i];
      const std::string path(pq::protocol::kReqInstallReferrer.path);
      const std::string body = pq::protocol::ToJsonText(pq::protocol::ReqInstallReferrerInfo{"utm_source=bench"});
      while (!stop) {
        bool ok = Succeeded(game.Post(c, path, body, s.uid, s.token, false));
        if (!measuring) continue;
        if (stop) break;  // a request that ends after the window does not count
        ++requests;
        if (!ok) ++failures;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(warmUp));
  double cpu0 = server.CpuSeconds();
  auto start = Clock::now();
  measuring = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  double elapsed = Since(start);
  double cpu1 = server.CpuSeconds();
  for (auto& t : threads) t.join();
  Throughput out;
  out.requests = requests;
  out.failures = failures;
  out.perSecond = double(requests - failures) / elapsed;
  out.serverCores = (cpu1 - cpu0) / elapsed;
  return out;
}

struct Args {
  int serverCores = 4;
  double seconds = 5;
  int connections = 0;  // 0: eight per server core
  int players = 64;
  double loadSeconds = 10;
  int rounds = 3;
  int workers = 0;  // the server's http.workers; 0 keeps its default
  std::string db = "sqlite";
};

int Token(int argc, char** argv) {
  std::string server, keyFile, device = "bench-wrk";
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--server")
      server = argv[i + 1];
    else if (a == "--public-key")
      keyFile = argv[i + 1];
    else if (a == "--device")
      device = argv[i + 1];
  }
  std::smatch m;
  if (!std::regex_match(server, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/?)")) || keyFile.empty()) {
    std::cerr << "usage: bench_server token --server http://127.0.0.1:PORT --public-key FILE [--device TEXT]\n";
    return 2;
  }
  Game game((unsigned short)std::stoi(m[1]), Trim(ReadFile(keyFile)));
  Connection c(game.port);
  auto s = game.Authenticate(c, device);
  if (!s) {
    std::cerr << "bench_server: device authentication failed\n";
    return 1;
  }
  std::cout << s->token << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "token") return Token(argc, argv);
  Args args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--server-cores")
      args.serverCores = std::atoi(next().c_str());
    else if (a == "--seconds")
      args.seconds = std::atof(next().c_str());
    else if (a == "--connections")
      args.connections = std::atoi(next().c_str());
    else if (a == "--players")
      args.players = std::atoi(next().c_str());
    else if (a == "--load-seconds")
      args.loadSeconds = std::atof(next().c_str());
    else if (a == "--db")
      args.db = next();
    else if (a == "--rounds")
      args.rounds = std::atoi(next().c_str());
    else if (a == "--workers")
      args.workers = std::atoi(next().c_str());
    else if (a.rfind("--benchmark", 0) == 0)
      continue;  // options meant for the other benchmarks
    else {
      std::cerr << "bench_server: unknown option " << a << " (see the comment at the top of bench/bench_server.cpp)\n";
      return 2;
    }
  }
  args.seconds = std::clamp(args.seconds, 1.0, 60.0);
  args.loadSeconds = std::clamp(args.loadSeconds, 1.0, 60.0);
  args.rounds = std::clamp(args.rounds, 1, 20);

  std::filesystem::path serverProgram = ProgramDir() / "pebblequest-server";
  std::filesystem::path loadProgram = ProgramDir() / "pebblequest-loadgen";
  if (!std::filesystem::exists(serverProgram)) {
    std::cerr << "bench_server: " << serverProgram << " is not built\n";
    return 1;
  }
  std::vector<int> cores = AllowedCores();
  if (int(cores.size()) < 2) {
    std::cerr << "bench_server: needs at least two cores\n";
    return 1;
  }
  args.serverCores = std::clamp(args.serverCores, 1, int(cores.size()) / 2);
  std::vector<int> serverCores(cores.begin(), cores.begin() + args.serverCores);
  std::vector<int> clientCores(cores.begin() + args.serverCores, cores.end());
  if (args.connections <= 0) args.connections = 8 * args.serverCores;
  // Everything of this process (the clients) stays off the server's cores.
  cpu_set_t clientSet = SetOf(clientCores);
  sched_setaffinity(0, sizeof clientSet, &clientSet);

  std::string pattern = (std::filesystem::temp_directory_path() / "pq-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::cerr << "bench_server: cannot make a scratch directory\n";
    return 1;
  }
  std::filesystem::path dir = pattern;
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{dir};

  std::string output;
  if (Run(serverProgram, {"keygen", "--data-dir", (dir / "data").string()}, output) != 0) {
    std::cerr << "bench_server: keygen failed: " << output;
    return 1;
  }
  std::string publicKey = Trim(ReadFile(dir / "data" / "rsa_public.b64"));
  std::string privatePem = ReadFile(dir / "data" / "rsa_private.pem");
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(privatePem.data(), int(privatePem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                          &EVP_PKEY_free);
  if (!key) {
    std::cerr << "bench_server: cannot read the private key\n";
    return 1;
  }

  std::printf("server cores %s, client cores %s, database %s\n", CoreList(serverCores).c_str(),
              CoreList(clientCores).c_str(), args.db.c_str());

  // The server on its cores.
  json config = {{"logLevel", "warn"}, {"db", args.db}};
  if (args.workers > 0) config["http"] = {{"workers", args.workers}};
  std::ofstream(dir / "config.json") << config.dump();
  Child server(serverProgram,
               {"serve", "--data-dir", (dir / "data").string(), "--listen", "127.0.0.1:0", "--config",
                (dir / "config.json").string()},
               serverCores);
  std::string line = server.ReadLine(30);
  std::smatch m;
  if (!std::regex_search(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) {
    std::cerr << "bench_server: the server did not start: " << line << "\n";
    return 1;
  }
  Game game((unsigned short)std::stoi(m[1]), publicKey);
  std::printf("server pid %d on port %u, %s workers\n", int(server.pid), unsigned(game.port),
              args.workers > 0 ? std::to_string(args.workers).c_str() : "default");
  std::fflush(stdout);

  // 1 and 2 in turns, so that both see the same machine (other work on it comes and goes).
  cpu_set_t serverSet = SetOf(serverCores);
  std::vector<double> ratios;
  bool postOk = true;
  for (int round = 1; round <= args.rounds; ++round) {
    // This thread moves to the server's cores for the RSA threads it starts, and back. The
    // server is idle meanwhile.
    sched_setaffinity(0, sizeof serverSet, &serverSet);
    RsaFloor floor = RsaRate(key.get(), args.serverCores, args.seconds);
    double rsa = floor.perSecond;
    sched_setaffinity(0, sizeof clientSet, &clientSet);
    Throughput post = PostLoad(game, server, args.connections, args.seconds);
    postOk = postOk && post.failures == 0 && post.requests > 0;
    double ratio = rsa > 0 ? post.perSecond / rsa : 0;
    ratios.push_back(ratio);
    // The same comparison in CPU time: what the ratio would be if the server kept all its
    // cores busy and had them to itself.
    double serverCpuPerRequest = post.perSecond > 0 ? post.serverCores / post.perSecond : 0;
    std::printf(
        "round %d: RSA-2048 private decryptions %.0f /s (%d threads, %.0f us CPU each); enveloped POST "
        "%s %.0f /s (%ld requests, %ld failed, %d connections), server used %.2f "
        "of %d cores, %.0f us CPU each; ratio %.2f, in CPU time %.2f\n",
        round, rsa, args.serverCores, floor.cpuPerOp * 1e6, std::string(pq::protocol::kReqInstallReferrer.path).c_str(),
        post.perSecond, post.requests, post.failures, args.connections, post.serverCores, args.serverCores,
        serverCpuPerRequest * 1e6, ratio, serverCpuPerRequest > 0 ? floor.cpuPerOp / serverCpuPerRequest : 0.0);
    std::fflush(stdout);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("ratio server POST / RSA decryptions, median of %d rounds of %.0f s: %.2f (target 0.80)\n", args.rounds,
              args.seconds, ratios[ratios.size() / 2]);

  // 3. The load generator against the same server.
  int status = 0;
  if (std::filesystem::exists(loadProgram)) {
    std::ofstream(dir / "key.b64") << publicKey;
    Child load(loadProgram,
               {"--server", "http://127.0.0.1:" + std::to_string(game.port), "--public-key", (dir / "key.b64").string(),
                "--players", std::to_string(args.players), "--seconds", std::to_string(args.loadSeconds)},
               clientCores);
    std::string report;
    double cpu0 = server.CpuSeconds();
    auto start = Clock::now();
    int code = load.Finish(args.loadSeconds + 60, report);
    double serverCores = (server.CpuSeconds() - cpu0) / Since(start);
    std::printf("load generator, %d players for %.0f s (exit %d); server used %.2f of %d cores:\n%s", args.players,
                args.loadSeconds, code, serverCores, args.serverCores, report.c_str());
    std::smatch p99;
    if (std::regex_search(report, p99, std::regex(R"(p99 ([0-9.]+) ms)"))) {
      std::printf("p99 latency %.2f ms (target below 50 ms)\n", std::stod(p99[1]));
    }
    if (code != 0) status = 1;
  } else {
    std::printf("load generator: %s is not built, skipped\n", loadProgram.c_str());
  }
  server.Stop();
  return postOk ? status : 1;
}
