// pebblequest-server: the game server. "keygen" makes the RSA key pair in the data directory,
// "serve" answers the game on HTTP until SIGTERM or SIGINT, "admin suspend|restore UID"
// changes a player's standing in the database the settings name, and "admin audit" checks
// every player's balances against its wallet ledger.
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>

#include "server/Config.h"
#include "server/GameServer.h"
#include "server/KeyGen.h"
#include "server/ServerRunner.h"
#include "server/WalletLedger.h"
#include "server/store/Store.h"

namespace {

// Runs one of three subcommands, each as a function whose return value becomes the exit status.
// Serve and admin keep their command line in this struct, where an empty string means that the
// option was not given, and Settings lays it over the settings file. Serve then validates the
// result, starts the server and waits for a stop signal, while admin opens the store directly,
// without starting a server. Keygen needs only its directory and takes no settings.
struct Options {
  std::string configFile;
  std::string dataDir;
  std::string listen;
  std::string db;
  std::string rules;
  std::string logLevel;
};

// Settings file first, then the command line on top.
std::optional<pqserver::ServerConfig> Settings(const Options& o) {
  pqserver::ServerConfig config;
  if (!o.configFile.empty()) {
    auto load = pqserver::Config::Load(o.configFile);
    // A settings file that was named but fails to load ends the command; it does not fall back to
    // the defaults.
    if (!load.config) {
      std::cerr << "pebblequest-server: " << load.error << "\n";
      return std::nullopt;
    }
    config = *load.config;
  }
  // Only filled options replace a value: with one address in the file and another in --listen the
  // latter wins, and without --listen the file's stays. An option given as an empty string
  // therefore cannot clear a setting.
  if (!o.dataDir.empty()) config.dataDir = o.dataDir;
  if (!o.listen.empty()) config.listen = o.listen;
  if (!o.db.empty()) config.db = o.db;
  if (!o.rules.empty()) config.rulesFile = o.rules;
  if (!o.logLevel.empty()) config.logLevel = o.logLevel;
  return config;
}

// Logs go to standard error; standard output carries only the lines other programs read.
void SetUpLog(const std::string& level) {
  // spdlog registers the logger under this name and throws if the name is taken, so call this once
  // per process.
  auto logger = spdlog::stderr_color_mt("pebblequest-server");
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::from_str(level));
}

// Blocks until a stop signal arrives. Returns 2 when the settings cannot be used, 1 when the
// server does not start and 0 after an orderly stop.
int Serve(const Options& options) {
  // The stop signals are taken by sigwait below; every thread started from here inherits
  // the blocked mask, so none of them is interrupted by them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a connection the other side has closed now fails with an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);

  auto config = Settings(options);
  if (!config) return 2;
  // Validates the merged settings, so values from the command line are checked as well as those
  // from the file.
  if (std::string fault = pqserver::Config::Validate(*config); !fault.empty()) {
    std::cerr << "pebblequest-server: " << fault << "\n";
    return 2;
  }
  // Must come before Start: spdlog's own default logger writes to standard output, where the
  // address line has to stand alone.
  SetUpLog(config->logLevel);
  std::string error;
  auto server = pqserver::ServerRunner::Start(*config, error);
  if (!server) {
    std::cerr << "pebblequest-server: " << error << "\n";
    return 1;
  }
  // Printed only once Start has succeeded, and flushed by endl, so a program reading through a
  // pipe gets the address at once.
  std::cout << "listening on " << server->BaseUrl() << std::endl;

  int signal = 0;
  // A stop signal that came during start-up is still pending because of the mask, so this returns
  // at once and the stop is not lost.
  sigwait(&stopSignals, &signal);
  spdlog::info("signal {}: finishing the requests in progress", signal);
  server->Stop();
  // Destroyed here and not at the end of the function, so that "stopped" is logged after the
  // server is gone.
  server.reset();
  spdlog::info("stopped");
  return 0;
}

int KeyGenCommand(const std::string& dataDir, bool force) {
  auto result = pqserver::KeyGen::Generate(dataDir, force);
  if (!result.ok) {
    std::cerr << "pebblequest-server: " << result.error << "\n";
    return 1;
  }
  std::cout << "private key: " << result.files.privatePem.string() << "\n"
            << "public key:  " << result.files.publicPem.string() << "\n"
            << "public key for the client configuration: " << result.files.publicBase64.string() << "\n";
  return 0;
}

// Prints each player whose balances differ from its ledger; 1 when there is one, 0 when all
// agree, 2 when the audit could not run.
int Audit(pqserver::Store& store, const pqserver::ServerConfig& config) {
  // The rules come from the configured file, else from server/rules.json under the assets
  // directory, else from the built-in defaults when neither path is known. A file that was chosen
  // but does not load is an error, not a reason to try the next source.
  std::filesystem::path rulesFile = config.rulesFile;
  if (rulesFile.empty() && !pqserver::Config::AssetsDir().empty())
    rulesFile = pqserver::Config::AssetsDir() / "server" / "rules.json";
  pqserver::RulesLoad rules;
  if (rulesFile.empty()) {
    rules.rules = pqserver::Rules::Defaults();
  } else {
    rules = pqserver::LoadRules(rulesFile);
  }
  if (!rules.rules) {
    std::cerr << "pebblequest-server: rules " << rulesFile.string() << ": " << rules.error << "\n";
    return 2;
  }
  pqserver::AuditResult result;
  // Findings are printed only after the whole audit has returned, so one that throws part way
  // leaves no partial list on standard output.
  try {
    result = pqserver::WalletLedger::Audit(store, *rules.rules);
  } catch (const std::exception& e) {
    std::cerr << "pebblequest-server: the audit stopped: " << e.what() << "\n";
    return 2;
  }
  for (const pqserver::AuditFinding& f : result.findings) {
    std::cout << "player " << f.uid << ": stored " << pqserver::WalletLedger::Describe(f.stored) << "; ledger "
              << pqserver::WalletLedger::Describe(f.ledger) << "\n";
  }
  // With 200 players and 3 findings this prints "200 players checked, 3 disagree with the ledger",
  // and the status is 1.
  std::cout << result.players << " players checked, " << result.findings.size() << " disagree with the ledger\n";
  return result.findings.empty() ? 0 : 1;
}

// The parser has already limited action to suspend, restore or audit, so whatever is neither audit
// nor suspend is restore.
int AdminCommand(const Options& options, const std::string& action, const std::string& uid) {
  auto config = Settings(options);
  if (!config) return 2;
  SetUpLog(config->logLevel.empty() ? "warn" : config->logLevel);
  std::string error;
  auto store = pqserver::Store::Open(config->db, config->dataDir, 1, error);
  if (!store) {
    std::cerr << "pebblequest-server: " << error << "\n";
    // For an audit, status 1 means that balances disagree, so a store that cannot be opened has to
    // report 2.
    return action == "audit" ? 2 : 1;
  }
  if (action == "audit") return Audit(*store, *config);
  // The parser leaves uid optional because an audit takes none, so the two other actions check for
  // it here.
  if (uid.empty()) {
    std::cerr << "pebblequest-server: admin " << action << " needs the player's uid\n";
    return 2;
  }
  bool suspend = action == "suspend";
  if (!pqserver::GameServer::SetSuspended(*store, uid, suspend, error)) {
    std::cerr << "pebblequest-server: " << error << "\n";
    return 1;
  }
  std::cout << "player " << uid << (suspend ? " suspended" : " restored") << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Pebble Quest game server"};
  app.require_subcommand(1);

  std::string keyDir;
  bool force = false;
  auto* keygen = app.add_subcommand("keygen", "make the server's RSA key pair in the data directory");
  keygen->add_option("--data-dir", keyDir, "the server's data directory")->required();
  keygen->add_flag("--force", force, "replace an existing key pair");

  Options serveOptions;
  auto* serve = app.add_subcommand("serve", "answer the game on HTTP until SIGTERM or SIGINT");
  serve->add_option("--config", serveOptions.configFile, "settings file (JSON)");
  serve->add_option("--data-dir", serveOptions.dataDir, "the server's data directory");
  serve->add_option("--listen", serveOptions.listen, "HOST:PORT to listen on (port 0: any free port)");
  serve->add_option("--db", serveOptions.db, "sqlite, sqlite:FILE or postgresql://...");
  serve->add_option("--rules", serveOptions.rules, "economy rules file (JSON)");
  serve->add_option("--log-level", serveOptions.logLevel, "trace, debug, info, warn, error");

  // Admin offers no --listen or --log-level, so those two strings stay empty and the file's values
  // hold.
  Options adminOptions;
  std::string action, uid;
  auto* admin = app.add_subcommand("admin", "change a player's standing, or audit the balances");
  admin->add_option("action", action, "suspend, restore or audit")
      ->required()
      ->check(CLI::IsMember({"suspend", "restore", "audit"}));
  admin->add_option("uid", uid, "the player's uid (suspend, restore)");
  admin->add_option("--config", adminOptions.configFile, "settings file (JSON)");
  admin->add_option("--data-dir", adminOptions.dataDir, "the server's data directory");
  admin->add_option("--db", adminOptions.db, "sqlite, sqlite:FILE or postgresql://...");
  admin->add_option("--rules", adminOptions.rules, "economy rules file (JSON), for the starting balances");

  CLI11_PARSE(app, argc, argv);
  if (*keygen) return KeyGenCommand(keyDir, force);
  if (*serve) return Serve(serveOptions);
  // Exactly one subcommand is required by the parser, so what is neither keygen nor serve must be
  // admin.
  return AdminCommand(adminOptions, action, uid);
}
