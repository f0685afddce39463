/*
 * Builds a serving process from settings in one pass, giving up with a null result and an error
 * text at the first part that fails. Defaults are filled in first, then keys, rules, adverts,
 * sign-in verifier and store are made, and the listener is bound before the economy because the
 * economy's rules are adapted to the bound address. Request handling starts last, once the game
 * exists. The half-built runner owns each finished part, so an early return releases them all.
 */
#include "server/ServerRunner.h"

#include <sched.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <thread>

#include "server/KeyGen.h"

namespace pqserver {

namespace {

constexpr int kPostgresWorkersPerCore = 4;
constexpr int kMaxPostgresWorkers = 64;

// The cores this process may run on (fewer than the machine's when it is pinned), at least 1.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // Reached when the affinity call fails, for instance when the machine has more CPUs than the
  // fixed-size mask can hold. hardware_concurrency may answer 0 for unknown, hence the floor of 1.
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

std::unique_ptr<ServerRunner> ServerRunner::Start(ServerConfig config, std::string& error, GameServer::Clock clock) {
  if (std::string fault = Config::Validate(config); !fault.empty()) {
    error = fault;
    return nullptr;
  }
  std::filesystem::path assets = Config::AssetsDir();
  if (config.rulesFile.empty()) config.rulesFile = assets.empty() ? "" : assets / "server" / "rules.json";
  if (config.webDir.empty() && !assets.empty()) config.webDir = assets / "server" / "web";
  if (config.houseAdsFile.empty() && !assets.empty()) {
    std::error_code ec;
    // Set only when the file is there: an empty path means no adverts further down, while a path
    // that is set must load or the start fails. With the error_code form, a failed lookup counts
    // as a missing file instead of throwing.
    if (std::filesystem::exists(assets / "server" / "house-ads.json", ec))
      config.houseAdsFile = assets / "server" / "house-ads.json";
  }

  std::unique_ptr<ServerRunner> runner(new ServerRunner());
  // Copied after the default paths are filled in, so the runner and the game see the resolved
  // ones. The worker and pool sizes worked out below are not written back to it.
  runner->config = config;

  KeyFiles keys = KeyGen::FilesIn(config.dataDir);
  auto envelope = Envelope::FromPrivateKeyFile(keys.privatePem, EnvelopeKeys{config.aesKey, config.aesIv});
  if (!envelope) {
    error = "no usable key pair in " + config.dataDir.string() + " (run: pebblequest-server keygen --data-dir " +
            config.dataDir.string() + ")";
    return nullptr;
  }
  runner->envelope = std::make_unique<Envelope>(std::move(*envelope));

  RulesLoad rules;
  if (config.rulesFile.empty()) {
    rules.rules = Rules::Defaults();
    spdlog::warn("no rules file found; using the built-in rules");
  } else {
    rules = LoadRules(config.rulesFile);
    if (!rules.rules) {
      error = "rules " + config.rulesFile.string() + ": " + rules.error;
      return nullptr;
    }
  }

  if (config.houseAdsFile.empty()) {
    runner->houseAds = std::make_unique<HouseAds>(HouseAds::Empty());
    spdlog::info("no house adverts file: every advert request is a no-fill");
  } else {
    HouseAdsLoad ads = HouseAds::Load(config.houseAdsFile, config.webDir / "ads");
    if (!ads.ads) {
      error = "house adverts " + ads.error;
      return nullptr;
    }
    runner->houseAds = std::make_unique<HouseAds>(std::move(*ads.ads));
  }

  runner->verifier = IdTokenVerifier::Create(config.google, error);
  if (!runner->verifier) return nullptr;
  if (!runner->verifier->Enabled()) spdlog::info("no sign-in issuer configured: account login is refused");

  // A worker on PostgreSQL spends much of a request waiting for the database's replies, so
  // it gets several workers a core; each worker gets a connection of its own, so that none of
  // them waits for another one's connection to come free.
  int workers = config.workers;
  int poolSize = config.dbPoolSize;
  if (Store::IsPostgres(config.db)) {
    // Only a setting of 0 or less is replaced: 8 cores give 32 workers, while 32 cores would give
    // 128 and are held to 64. The pool then follows the final worker count unless it has a size of
    // its own.
    if (workers <= 0) workers = std::min(kMaxPostgresWorkers, kPostgresWorkersPerCore * UsableCores());
    if (poolSize <= 0) poolSize = workers;
  }
  runner->store = Store::Open(config.db, config.dataDir, poolSize, error,
                              config.sqliteSynchronous == "normal" ? SqliteSync::Normal : SqliteSync::Full);
  if (!runner->store) return nullptr;

  HttpServerOptions options;
  options.ioThreads = config.ioThreads;
  options.workers = workers;
  options.maxBodyBytes = config.maxBodyBytes;
  options.idleTimeout = std::chrono::seconds(config.idleTimeoutSeconds);
  options.writeTimeout = std::chrono::seconds(config.writeTimeoutSeconds);
  options.maxConnections = config.maxConnections;
  options.headTimeout = std::chrono::seconds(config.headTimeoutSeconds);
  options.bodyTimeout = std::chrono::seconds(config.bodyTimeoutSeconds);
  options.peerSharePercent = config.peerSharePercent;
  runner->http = std::make_unique<HttpServer>(options);
  std::string host;
  unsigned short port = 0;
  Config::SplitListen(config.listen, host, port);
  if (!runner->http->Bind(host, port, error)) return nullptr;

  try {
    // The Economy constructor throws when the adapted rules do not pass validation; the catch
    // turns that into the same null-and-error result as the other failures.
    runner->economy = std::make_unique<Economy>(GameServer::AdaptRules(*rules.rules, config, runner->BoundAddress()));
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  runner->game = std::make_unique<GameServer>(runner->config, *runner->envelope, *runner->store, *runner->economy,
                                              *runner->verifier, *runner->houseAds, std::move(clock));
  // The handlers keep this bare pointer, which stays valid because http is destroyed before game.
  GameServer* game = runner->game.get();
  runner->http->CountInto(game->GetMetrics());
  runner->http->Start([game](const HttpRequest& request) { return game->Handle(request); },
                      [game](const HttpRequest& request) { return game->HandleInline(request); });
  spdlog::info("serving on {} with {} storage", runner->BoundAddress(), runner->store->Backend());
  return runner;
}

void ServerRunner::Stop() {
  // http is still null when Start gave up before making the listener, and the destructor comes
  // through here then too. After an explicit Stop the destructor calls http->Stop a second time,
  // so that call must bear repeating.
  if (http) http->Stop(std::chrono::seconds(config.shutdownGraceSeconds));
}

ServerRunner::~ServerRunner() { Stop(); }

}  // namespace pqserver
