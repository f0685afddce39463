// The game server's settings: where it listens and keeps its data, which database it uses,
// the envelope's package identifier and fixed AES key and IV, the rules file, the public
// addresses it hands out, the Google sign-in issuers, and the HTTP limits. Defaults are in the
// member initialisers (and in docs/server.md); a JSON file overrides any of them, and the
// command line overrides the file. Plain data, copied freely.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/CryptoSettings.h"

namespace pqserver {

struct GoogleSignInConfig {
  // Accepted "iss" values; empty means account login is not offered and is refused.
  std::vector<std::string> issuers;
  std::string audience;                        // the expected "aud": the game's sign-in client id
  std::filesystem::path jwksFile;              // the issuer's keys as a JWKS document ({"keys": [...]})
  std::map<std::string, std::string> pemKeys;  // key id -> PEM public key, besides the file
  int leewaySeconds = 60;                      // clock difference tolerated on "exp", "nbf" and "iat"
  // Also take each issuer's keys from its discovery document ("/.well-known/openid-configuration",
  // then its "jwks_uri"): at the start, and again when a token names a key id not known yet, at
  // most once every keyRefetchSeconds per issuer. Only issuers that are https addresses (or
  // http on loopback, the development sign-in) are asked.
  bool keysFromIssuers = false;
  int keyRefetchSeconds = 60;
  int keyFetchTimeoutSeconds = 5;
};

// One token-bucket limit: `burst` at once, then `perHour` more an hour; burst 0 means no limit.
struct RateLimitSetting {
  int burst = 0;
  int perHour = 0;
};

// Limits on how fast guests and sessions are made, and on the sessions one player keeps.
struct SessionLimits {
  RateLimitSetting guestsPerAddress{30, 60};
  RateLimitSetting guestsPerDevice{3, 3};
  RateLimitSetting sessionsPerAddress{120, 1200};
  RateLimitSetting sessionsPerDevice{20, 120};
  int sessionsPerPlayer = 20;  // past it the player's oldest sessions are revoked; 0: no bound
};

struct ServerConfig {
  std::string listen = "127.0.0.1:8080";
  std::filesystem::path dataDir = "pebblequest-data";
  std::string db = "sqlite";  // "sqlite", "sqlite:FILE" or "postgresql://..."
  int dbPoolSize = 0;         // 0: one connection for SQLite, one per worker for PostgreSQL
  // SQLite commits: "full" (synced to the disk on every commit, survives a power cut) or
  // "normal" (faster; the last commits before a power cut may be lost).
  std::string sqliteSynchronous = "full";

  std::string packageIdentifier = pq::CryptoSettings{}.packageIdentifier;
  std::string aesKey = pq::CryptoSettings{}.aesKey;
  std::string aesIv = pq::CryptoSettings{}.aesIv;

  std::filesystem::path rulesFile;  // empty: server/rules.json in the assets directory
  std::filesystem::path webDir;     // empty: server/web in the assets directory
  // The house adverts; empty: server/house-ads.json in the assets directory, if it is there.
  std::filesystem::path houseAdsFile;
  std::string publicBaseUrl;  // empty: "http://" + the bound address
  std::string giftPageUrl;    // empty: the page named by the rules

  GoogleSignInConfig google;

  int ioThreads = 0;  // 0: one per core the process may run on
  int workers = 0;    // 0: one per core the process may run on (PostgreSQL: four per core, at most 64)
  std::size_t maxBodyBytes = 64 * 1024;
  int idleTimeoutSeconds = 60;
  int writeTimeoutSeconds = 20;
  int maxConnections = 1024;
  // Slow peers: deadlines for a request's head and body, and one address's share of maxConnections.
  int headTimeoutSeconds = 10;
  int bodyTimeoutSeconds = 20;
  int peerSharePercent = 10;
  int shutdownGraceSeconds = 10;

  int sessionTtlDays = 30;            // a session older than this must authenticate again
  int idempotencyRetentionDays = 30;  // stored replies are kept this long
  std::string logLevel = "info";      // spdlog level name

  SessionLimits limits;
  // /metrics on the game port answers only "Authorization: Bearer <metricsToken>"; empty: it
  // is not served at all.
  std::string metricsToken;

  // An envelope is accepted while the time sealed in it lies between now - envelopeMaxAgeSeconds
  // - envelopeClockSkewSeconds and now + envelopeClockSkewSeconds; a copy of one sent again in
  // that time is answered from what the first one got.
  int envelopeMaxAgeSeconds = 600;
  int envelopeClockSkewSeconds = 300;
};

struct ConfigLoad {
  std::optional<ServerConfig> config;
  std::string error;  // when `config` is empty
};

class Config {
 public:
  // Reads a JSON settings file over the defaults. Unknown members and members of the wrong
  // type are errors (a misspelt setting must not be silently ignored). Relative paths in the
  // file are taken relative to the file's directory.
  static ConfigLoad Load(const std::filesystem::path& file, ServerConfig base = {});
  static ConfigLoad Parse(const std::string& text, const std::filesystem::path& baseDir, ServerConfig base = {});

  // "host:port" split; false when malformed. "[::1]:80" is accepted for IPv6.
  static bool SplitListen(const std::string& listen, std::string& host, unsigned short& port);

  // The directory holding the game's assets: $PQ_ASSETS_DIR, else the one the program was
  // built with, else an "assets" directory beside or above the program or the working
  // directory. Empty when none is found.
  static std::filesystem::path AssetsDir();

  // The first setting that cannot work (AES key or IV not 16 bytes, bad listen address, ...),
  // or empty.
  static std::string Validate(const ServerConfig& config);
};

}  // namespace pqserver
