// A running game server assembled from its settings: the key pair from the data directory,
// the rules, the sign-in keys, the store (migrated), the HTTP listener and the request
// handling. The program's "serve" command and the tests start servers the same way through
// Start. Stop (or destruction) finishes the requests in progress, then closes the store.
// The clock is the system's unless a test hands Start one of its own; a running server's
// clock cannot be changed by any request or setting.
#pragma once

#include <memory>
#include <string>

#include "server/Config.h"
#include "server/Envelope.h"
#include "server/GameServer.h"
#include "server/HouseAds.h"
#include "server/IdTokenVerifier.h"
#include "server/economy/Economy.h"
#include "server/http/HttpServer.h"
#include "server/store/Store.h"

namespace pqserver {

class ServerRunner {
 public:
  // nullptr with `error` set (fit for the console) when any part cannot be set up. `clock`
  // (Unix milliseconds) is the time every request is judged by: envelopes' time window,
  // sessions, limits and the economy; empty means the system clock. What it refers to must
  // outlive the runner.
  static std::unique_ptr<ServerRunner> Start(ServerConfig config, std::string& error, GameServer::Clock clock = {});
  ~ServerRunner();

  // "host:port" as bound, and "http://host:port".
  std::string BoundAddress() const { return http->BoundAddress(); }
  std::string BaseUrl() const { return "http://" + BoundAddress(); }

  void Stop();

  const ServerConfig& Config() const { return config; }
  GameServer& Game() { return *game; }
  Store& GetStore() { return *store; }
  const Economy& GetEconomy() const { return *economy; }

 private:
  ServerRunner() = default;

  ServerConfig config;
  std::unique_ptr<Envelope> envelope;
  std::unique_ptr<IdTokenVerifier> verifier;
  std::unique_ptr<Store> store;
  std::unique_ptr<Economy> economy;
  std::unique_ptr<HouseAds> houseAds;
  std::unique_ptr<GameServer> game;
  std::unique_ptr<HttpServer> http;  // declared last: stopped and destroyed first
};

}  // namespace pqserver
