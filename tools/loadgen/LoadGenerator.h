// The load generator: many simulated players, each on its own thread with one keep-alive
// connection, playing the real request flows (authenticate, home data, level start and
// finish, wheel, chest, shop) with real envelopes; paths, bodies and the members read come
// from the protocol's endpoint table and records. Bounded by players, time and requests.
// Given several server addresses (processes sharing one database), player i plays against
// address i modulo their number, all its requests on the same connection.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pqload {

struct LoadOptions {
  std::vector<std::string> servers = {"http://127.0.0.1:8080"};
  std::string publicKey;  // Base64 DER of the server's RSA public key
  std::string packageIdentifier = "com.pebblequest.game";
  std::string aesKey = "7b19d0ea25c6f483";
  std::string aesIv = "Mx-Nine-Lamp-Key";
  int players = 64;
  double seconds = 10;
  int maxRequestsPerPlayer = 100000;
  // A player's pause after each answer, as a person between taps; 0: the next request at once,
  // which saturates the server with any number of players.
  int thinkMs = 0;
  // Players arrive one after another over this many seconds, as people do; 0: all at once.
  double rampSeconds = 0;
  std::string runId;  // makes the device identities of one run unique
};

struct LoadReport {
  uint64_t requests = 0;
  uint64_t refusals = 0;  // replies with a code other than 1 (the server said no)
  uint64_t errors = 0;    // transport failures, HTTP errors, replies not in the common shape
  uint64_t posts = 0;     // enveloped POSTs among the requests (answered or not)
  double seconds = 0;
  double p50Ms = 0, p99Ms = 0, maxMs = 0;
  double postP99Ms = 0;
  std::map<std::string, uint64_t> errorKinds;    // "POST /path: what" -> count
  std::map<std::string, uint64_t> refusalKinds;  // "path: message" -> count
  std::map<std::string, uint64_t> perPath;
  double requestsPerSecond() const { return seconds > 0 ? requests / seconds : 0; }
  double postsPerSecond() const { return seconds > 0 ? posts / seconds : 0; }
};

LoadReport RunLoad(const LoadOptions& options);
std::string FormatReport(const LoadReport& report);

}  // namespace pqload
