// OidcProvider: the development identity provider, an OpenID Connect issuer of our own for
// playing and testing account sign-in on one machine (docs/signin.md). It publishes its
// discovery document and keys, shows a small sign-in page (name and e-mail, sign in or deny; an
// account may go without a profile picture, as some Google accounts do),
// hands out one-time authorization codes bound to the client id, the redirect address and the
// PKCE challenge (S256 only), and exchanges them for RS256 identity tokens. Each account's
// picture is a pebble drawn as SVG in #rrggbb colours only, the form the game's SVG decoder
// reads (it draws hsl() as grey). It listens on
// loopback only and redirects only to loopback addresses.
//
// Codes, tokens and the e-mail addresses signed in with live in memory; only the signing key
// is kept (in the data directory). Start, then Stop (or destroy): Stop finishes the requests in
// progress. Requests are answered on the HTTP layer's worker threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/http/HttpMessage.h"
#include "server/http/HttpServer.h"
#include "tools/oidc/SigningKey.h"

namespace pqoidc {

struct OidcSettings {
  std::filesystem::path dataDir = "pebblequest-oidc";
  std::string listen = "127.0.0.1:0";  // a loopback address only
  std::vector<std::string> clientIds;  // the clients it signs in for; at least one
  // When set, the token endpoint also wants this client_secret, as Google's does of desktop
  // clients; empty: public clients, PKCE alone.
  std::string clientSecret;
  int codeLifetimeSeconds = 60;     // an authorization code not exchanged by then is void
  int tokenLifetimeSeconds = 3600;  // "exp" of identity tokens and the life of access tokens
};

class OidcProvider {
 public:
  // Seconds since the epoch; replaceable so that tests can age codes.
  using Clock = std::function<std::int64_t()>;

  // nullptr with `error` (fit for the console) when the settings cannot work, the key can be
  // neither read nor made, or the address cannot be bound.
  static std::unique_ptr<OidcProvider> Start(OidcSettings settings, std::string& error, Clock clock = {});
  ~OidcProvider();
  OidcProvider(const OidcProvider&) = delete;
  OidcProvider& operator=(const OidcProvider&) = delete;

  // "http://127.0.0.1:PORT": the "iss" of its tokens and the base of its endpoints.
  const std::string& Issuer() const { return issuer; }
  void Stop();

  // Answers one request; what the HTTP layer calls, and the tests without a socket.
  pqserver::HttpResponse Handle(const pqserver::HttpRequest& request);

 private:
  struct Grant {  // what an authorization code stands for
    std::string clientId, redirectUri, challenge, nonce, subject, name, email;
    bool picture = true;  // false: the player ticked "No profile picture"
    std::int64_t expiresAt = 0;
  };
  struct Access {  // what an access token stands for (/userinfo, revocation)
    std::string subject, name, email;
    bool picture = true;
    std::int64_t expiresAt = 0;
  };
  using Params = std::map<std::string, std::string>;

  OidcProvider() = default;
  std::int64_t Now() const;
  pqserver::HttpResponse Discovery() const;
  pqserver::HttpResponse Authorize(const Params& params, bool answered);
  pqserver::HttpResponse Token(const Params& params);
  pqserver::HttpResponse Revoke(const Params& params);
  pqserver::HttpResponse UserInfo(const pqserver::HttpRequest& request);
  std::string AvatarUrl(const std::string& subject) const;
  pqserver::HttpResponse Avatar(const std::string& path) const;

  OidcSettings settings;
  Clock clock;
  std::optional<SigningKey> key;
  std::string issuer;

  std::mutex mutex;                            // guards the two maps
  std::map<std::string, Grant> codes;          // by the code's SHA-256
  std::map<std::string, Access> accesses;      // by the access token's SHA-256
  std::unique_ptr<pqserver::HttpServer> http;  // last: stopped first
};

}  // namespace pqoidc
