// The game server's request handling: routes every request to its endpoint, opens the envelope
// of a POST, checks the session, runs the economy operation in one store transaction and
// answers in the common reply shape. It also answers /healthz and /metrics and serves the gift
// page, the goods icons and the house adverts (VAST documents and their creatives). Handle and HandleInline are safe to
// call from many threads at once; the store, envelope, economy and verifier it was given must outlive it.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Endpoint.h"
#include "server/Config.h"
#include "server/Envelope.h"
#include "server/HouseAds.h"
#include "server/IdTokenVerifier.h"
#include "server/PlayerStateCache.h"
#include "server/RateLimiter.h"
#include "server/economy/Economy.h"
#include "server/http/HttpMessage.h"
#include "server/http/Metrics.h"
#include "server/http/StaticFiles.h"
#include "server/store/Store.h"

namespace pqserver {

class GameServer {
 public:
  using Clock = std::function<std::int64_t()>;  // Unix milliseconds

  GameServer(const ServerConfig& config, const Envelope& envelope, Store& store, const Economy& economy,
             const IdTokenVerifier& verifier, const HouseAds& houseAds, Clock clock = {});

  HttpResponse Handle(const HttpRequest& request);

  // The part of Handle that is quick and never waits, for the I/O threads: /healthz, /metrics,
  // requests refused for their form, and the token-only GETs when the store reads without
  // waiting (SQLite) and the read changes nothing. Nothing for every other request (envelopes,
  // writes, files, a database over the network), which Handle then answers on a worker.
  std::optional<HttpResponse> HandleInline(const HttpRequest& request);

  Metrics& GetMetrics() { return metrics; }

  // The rules as this server runs them: the public base address (the configured one, else
  // "http://" + the bound address) and the configured gift page put in.
  static Rules AdaptRules(Rules rules, const ServerConfig& config, const std::string& boundAddress);

  // Suspends or restores a player (the admin command). False with `error` when there is no
  // such player or the store fails.
  static bool SetSuspended(Store& store, const std::string& uid, bool suspended, std::string& error);

  // Deletes sessions and stored replies older than the configured retention.
  void Prune();

  // The device identity as the server keys guests by it: a JSON text value stands for its
  // text, any other JSON value for its compact form, anything else for itself.
  static std::string CanonicalDevice(const nlohmann::json& value);
  static std::string CanonicalDeviceText(std::string_view text);

 private:
  using Endpoint = pq::protocol::Endpoint;
  // Who answers an endpoint: this class for the identity endpoints, else the economy.
  enum class Kind { Auth, Login, Cancellation, Economy };
  static Kind KindOf(const Endpoint& endpoint);

  // With `quick` set, nothing when the request needs more than HandleInline may do.
  std::optional<HttpResponse> Answer(const HttpRequest& request, bool quick);
  std::optional<HttpResponse> Route(const HttpRequest& request, std::string_view& label, bool quick);
  HttpResponse Post(const HttpRequest& request, const Endpoint& endpoint);
  std::optional<HttpResponse> Get(const HttpRequest& request, const Endpoint& endpoint, bool quick);
  HttpResponse EnvelopeRefusal();
  // The house adverts' own paths: they answer VAST (or an empty reply), never the game's shape.
  HttpResponse HouseAdvert(const HttpRequest& request);
  // /metrics only with the configured bearer token.
  bool MetricsAllowed(const HttpRequest& request) const;

  // The envelope a POST came in: the SHA-256 of its key block names it, and the time sealed in
  // it (already checked to lie in the accepted window) bounds how long it must be remembered.
  struct Sealed {
    std::string envelopeHash;
    std::int64_t sealedMs = 0;
  };
  bool InWindow(std::int64_t sealedSeconds, std::int64_t nowMs) const;

  HttpResponse AuthDevice(const nlohmann::json& body, const Sealed& sealed, std::string_view peer, std::int64_t now);
  HttpResponse Login(const nlohmann::json& body, const std::string& token, const std::string& envelopeUid,
                     const Sealed& sealed, std::string_view peer, std::int64_t now);
  // A new session (and with `guest`, a new guest) for `device` from the address `peer`: spends
  // a token of each limit and answers the refusal when one has none left.
  std::optional<HttpResponse> Admit(std::string_view peer, const std::string& device, bool guest, std::int64_t now);
  // Revokes the player's oldest sessions past the configured bound (inside `tx`); returns how many.
  long long BoundSessions(StoreTransaction& tx, const std::string& uid);
  // Cancellation and every economy endpoint: session, player lock, stored replies. `sealed`
  // for a POST. Without `mayWrite`, nothing when the operation would change the store.
  std::optional<HttpResponse> WithSession(const Endpoint& endpoint, const nlohmann::json& body,
                                          const std::string& token, const std::optional<std::string>& envelopeUid,
                                          const Sealed* sealed, std::int64_t now, bool mayWrite = true);
  bool PruneDue() const;

  std::int64_t SessionNotBefore(std::int64_t now) const;

  const ServerConfig& config;
  const Envelope& envelope;
  Store& store;
  const Economy& economy;
  const IdTokenVerifier& verifier;
  Clock clock;
  Metrics metrics;
  StaticFiles giftFiles;
  StaticFiles iconFiles;
  const HouseAds& houseAds;
  StaticFiles creativeFiles;
  std::atomic<std::int64_t> lastPruneMs{0};
  RateLimiter guestsPerAddress;
  RateLimiter guestsPerDevice;
  RateLimiter sessionsPerAddress;
  RateLimiter sessionsPerDevice;
};

}  // namespace pqserver
