/*
 * Runs a small OpenID Connect sign-in server on a loopback address: a page asks for an e-mail
 * address, and the application gets a code that it exchanges for a signed id token and an access
 * token. Start checks the settings, loads the key, binds and only then serves, because the issuer
 * is made from the bound address. Handle routes each request; Authorize stores a grant, Token
 * takes it out, and UserInfo and Revoke work on the access tokens. Requests run on two workers, so
 * `codes` and `accesses` are touched only under the mutex.
 */
#include "tools/oidc/OidcProvider.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "protocol/PercentEncode.h"
#include "server/http/FormBody.h"
#include "tools/oidc/SignInPage.h"

namespace pqoidc {

namespace {

using json = nlohmann::json;
using pqserver::HttpRequest;
using pqserver::HttpResponse;

constexpr std::size_t kMaxAccesses = 10000;  // live access tokens kept; the oldest go first past it
// Unlike access tokens, waiting codes are not pushed out at the limit: Authorize turns the new
// sign-in away instead.
constexpr std::size_t kMaxCodes = 1000;      // codes waiting for their exchange

// Two digits per byte, so 0xA7 gives "a7". The loop reads unsigned char because a negative char
// would index outside the table.
std::string Hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The cast matters: tolower is undefined for negative values other than EOF, which a plain char
// above 127 can be.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

// A missing parameter and an empty one look the same to the callers, which treat both as not
// given.
std::string Get(const std::map<std::string, std::string>& params, const char* name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// Accepts localhost, [::1] with its brackets, and 127. followed by digits with three dots in all.
// A name such as 127.0.0.1.example.com fails at its first letter.
bool IsLoopbackHost(std::string host) {
  host = Lower(host);
  if (host == "localhost" || host == "[::1]") return true;
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (!std::isdigit((unsigned char)c)) {
      return false;
    }
  }
  return dots == 3;
}

// A native client's redirect address: plain http to a loopback host (any port), no fragment.
bool IsLoopbackRedirect(const std::string& uri) {
  const std::string scheme = "http://";
  if (uri.size() > 512 || Lower(uri.substr(0, scheme.size())) != scheme || uri.find('#') != std::string::npos)
    return false;
  std::string authority = uri.substr(scheme.size(), uri.find_first_of("/?", scheme.size()) - scheme.size());
  // Text before an @ is user information and the host comes after it, so such an address is turned
  // down whole.
  if (authority.find('@') != std::string::npos) return false;
  std::string host = authority;
  if (host.rfind("[", 0) == 0) {
    // The colons inside the brackets belong to the address, so the cut is after the bracket. When
    // it is missing, npos + 1 is 0, the host is empty, and the rest starting with [ fails the port
    // check.
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  std::string rest = authority.substr(host.size());
  if (!rest.empty()) {
    // What follows the host must be a colon and one to five digits, so 2 to 6 characters in all.
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
    for (std::size_t i = 1; i < rest.size(); ++i)
      if (!std::isdigit((unsigned char)rest[i])) return false;
  }
  return IsLoopbackHost(host);
}

// Takes letters, digits and - _ . ~, a little more than the Base64url alphabet. Empty text passes,
// so both callers check the length themselves.
bool IsBase64Url(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.' || c == '~';
  });
}

// A PKCE verifier's or challenge's shape: 43 to 128 unreserved characters.
bool IsPkceText(const std::string& text) { return text.size() >= 43 && text.size() <= 128 && IsBase64Url(text); }

bool IsEmail(const std::string& email) {
  std::size_t at = email.find('@');
  // Asks for exactly one @ with text on both sides, so "a@b" passes; this is a check of shape, not
  // of whether the address exists.
  if (email.empty() || email.size() > 254 || at == 0 || at == std::string::npos || at + 1 >= email.size() ||
      email.find('@', at + 1) != std::string::npos)
    return false;
  return std::none_of(email.begin(), email.end(), [](char c) { return std::isspace((unsigned char)c) || c == '<'; });
}

HttpResponse JsonReply(const json& body, int status = 200) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json";
  r.body = body.dump();
  // Keeps browsers and proxies from storing replies that may hold tokens or account data. A caller
  // whose reply may be cached replaces the headers.
  r.headers = {{"Cache-Control", "no-store"}};
  return r;
}

HttpResponse OAuthError(const char* error, const std::string& description, int status = 400) {
  return JsonReply({{"error", error}, {"error_description", description}}, status);
}

HttpResponse Html(std::string body, int status = 200) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = std::move(body);
  // DENY keeps other sites from showing the sign-in page inside a frame.
  r.headers = {{"Cache-Control", "no-store"}, {"X-Frame-Options", "DENY"}};
  return r;
}

HttpResponse Redirect(const std::string& uri, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string location = uri;
  // An address that already has a query is continued: "/cb?x=1" with code abc becomes
  // "/cb?x=1&code=abc".
  char sep = uri.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : params) {
    // Empty values are left out, so a client that sent no state gets none back.
    if (value.empty()) continue;
    location += sep + name + "=" + pq::protocol::PercentEncode(value);
    sep = '&';
  }
  HttpResponse r;
  r.status = 302;
  r.contentType = "text/plain";
  r.headers = {{"Location", location}, {"Cache-Control", "no-store"}};
  return r;
}

// "#rrggbb" of a hue (degrees) at a saturation and lightness (0 to 1). SVG decoders that know
// only hex and rgb() colours (the game's among them) draw hsl() as grey.
std::string HslColour(int hue, double saturation, double lightness) {
  // The usual HSL conversion: chroma is the distance between the strongest and weakest channel, x
  // the middle one, and each 60 degrees of hue has its own order of channels. Hue 120 at
  // saturation 1 and lightness 0.5 gives chroma 1, h = 2 and x = 0, so only green is set:
  // "#00ff00".
  const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  const double h = hue / 60.0;
  const double x = chroma * (1 - std::abs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) {
    r = chroma, g = x;
  } else if (h < 2) {
    r = x, g = chroma;
  } else if (h < 3) {
    g = chroma, b = x;
  } else if (h < 4) {
    g = x, b = chroma;
  } else if (h < 5) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  // Added to all three channels to reach the asked lightness. For inputs in range each channel
  // stays within 0 to 255, so the text fits the buffer exactly.
  const double m = lightness - chroma / 2;
  char out[8];
  auto channel = [m](double v) { return int(std::lround((v + m) * 255)); };
  std::snprintf(out, sizeof out, "#%02x%02x%02x", channel(r), channel(g), channel(b));
  return out;
}

// The stable account id of an e-mail address: the same address is always the same account.
std::string SubjectOf(const std::string& email) { return Hex(Sha256("pebblequest-dev:" + Lower(email)).substr(0, 12)); }

}  // namespace

// Gives null with the reason in `error` when a setting is turned down. The settings are checked
// before the key is loaded or a port is bound, so a bad one leaves nothing behind.
std::unique_ptr<OidcProvider> OidcProvider::Start(OidcSettings settings, std::string& error, Clock clock) {
  std::string host;
  unsigned short port = 0;
  // The last colon separates the port, so "[::1]:8090" splits into "[::1]" and 8090.
  std::size_t colon = settings.listen.rfind(':');
  if (colon == std::string::npos) {
    error = "listen address \"" + settings.listen + "\" is not HOST:PORT";
    return nullptr;
  }
  host = settings.listen.substr(0, colon);
  try {
    int p = std::stoi(settings.listen.substr(colon + 1));
    // Thrown to share the handler with stoi, which throws on text without a number and on
    // overflow. Port 0 passes; by socket convention it asks the system for a free port.
    if (p < 0 || p > 65535) throw std::out_of_range("port");
    port = (unsigned short)p;
  } catch (const std::exception&) {
    error = "listen address \"" + settings.listen + "\" is not HOST:PORT";
    return nullptr;
  }
  // The brackets belong to the HOST:PORT notation, not to the address. IsLoopbackHost knows ::1
  // only with them, hence the separate comparison below.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host != "::1" && !IsLoopbackHost(host)) {
    error = "the development sign-in listens on loopback only (127.0.0.1 or ::1), not " + host;
    return nullptr;
  }
  // Fixed to IPv4, so that the address does not depend on how the machine resolves the name.
  if (host == "localhost") host = "127.0.0.1";
  if (settings.clientIds.empty()) {
    error = "no client id to sign in for (--client-id)";
    return nullptr;
  }
  if (settings.codeLifetimeSeconds < 1 || settings.tokenLifetimeSeconds < 60) {
    error = "codes must live at least a second and tokens a minute";
    return nullptr;
  }

  std::unique_ptr<OidcProvider> p(new OidcProvider());
  // `settings` is moved from here on; the code below must use p->settings.
  p->settings = std::move(settings);
  p->clock = std::move(clock);
  p->key = SigningKey::LoadOrCreate(p->settings.dataDir, error);
  if (!p->key) return nullptr;

  pqserver::HttpServerOptions options;
  options.ioThreads = 1;
  // Two requests can be in Handle at once, which is why the stored codes and tokens need the
  // mutex.
  options.workers = 2;
  options.maxBodyBytes = 16 * 1024;
  options.maxConnections = 64;
  options.peerSharePercent = 100;  // every peer is this machine
  p->http = std::make_unique<pqserver::HttpServer>(options);
  if (!p->http->Bind(host, port, error)) return nullptr;
  // Must come after Bind, which settles the port, and before the server starts, because the
  // handlers read the issuer without a lock.
  p->issuer = "http://" + p->http->BoundAddress();
  // The handler keeps a plain pointer, which holds because the destructor stops the server before
  // the members go.
  OidcProvider* self = p.get();
  p->http->Start([self](const HttpRequest& request) { return self->Handle(request); });
  spdlog::info("signing in for {} as issuer {}", p->settings.clientIds.front(), p->issuer);
  return p;
}

OidcProvider::~OidcProvider() { Stop(); }

void OidcProvider::Stop() {
  // There is no server yet when Start gives up early, and the destructor comes through here in
  // that case too.
  if (http) http->Stop(std::chrono::seconds(2));
}

// Seconds since the epoch, from the caller's clock when one was given. Expiry times are set and
// compared with this one source.
std::int64_t OidcProvider::Now() const { return clock ? clock() : std::int64_t(std::time(nullptr)); }

HttpResponse OidcProvider::Handle(const HttpRequest& request) {
  HttpResponse response;
  // Parses the body of a POST or the query of a GET, and only in the branches that call it. An
  // empty optional means that the text could not be read.
  auto form = [&]() -> std::optional<Params> {
    return pqserver::FormBody::Parse(request.method == "POST" ? request.body : request.query);
  };
  const std::string& path = request.path;
  if (path == "/.well-known/openid-configuration" && request.method == "GET") {
    response = Discovery();
  } else if (path == "/jwks" && request.method == "GET") {
    response = JsonReply({{"keys", json::array({key->PublicJwk()})}});
    // Replaces the no-store of JsonReply: the public key may be cached for five minutes.
    response.headers = {{"Cache-Control", "max-age=300"}};
  } else if (path == "/authorize" && (request.method == "GET" || request.method == "POST")) {
    // The same path serves both halves: a GET asks for the page, a POST is the answer given on it.
    auto params = form();
    response = params ? Authorize(*params, request.method == "POST")
                      : Html(NoticePage("Sign-in failed", "The sign-in request could not be read."), 400);
  } else if (path == "/token" && request.method == "POST") {
    auto params = form();
    response = params ? Token(*params) : OAuthError("invalid_request", "the form could not be read");
  } else if (path == "/revoke" && request.method == "POST") {
    auto params = form();
    response = params ? Revoke(*params) : OAuthError("invalid_request", "the form could not be read");
  } else if (path == "/userinfo" && request.method == "GET") {
    response = UserInfo(request);
  } else if (path.rfind("/avatar/", 0) == 0 && request.method == "GET") {
    response = Avatar(path);
  } else {
    response = Html(NoticePage("Not found", "There is nothing at this address."), 404);
  }
  // The path only: queries and bodies carry codes and tokens, which never reach the log.
  spdlog::info("{} {} -> {}", request.method, path, response.status);
  return response;
}

// What is announced here must agree with the routes in Handle and with what Authorize and Token
// accept, because clients set themselves up from it.
HttpResponse OidcProvider::Discovery() const {
  return JsonReply({{"issuer", issuer},
                    {"authorization_endpoint", issuer + "/authorize"},
                    {"token_endpoint", issuer + "/token"},
                    {"userinfo_endpoint", issuer + "/userinfo"},
                    {"jwks_uri", issuer + "/jwks"},
                    {"revocation_endpoint", issuer + "/revoke"},
                    {"response_types_supported", {"code"}},
                    {"grant_types_supported", {"authorization_code"}},
                    {"subject_types_supported", {"public"}},
                    {"id_token_signing_alg_values_supported", {"RS256"}},
                    {"code_challenge_methods_supported", {"S256"}},
                    {"token_endpoint_auth_methods_supported", {"none"}},
                    {"scopes_supported", {"openid", "email", "profile"}},
                    {"claims_supported", {"iss", "aud", "sub", "name", "email", "picture", "iat", "exp", "nonce"}}});
}

// Runs twice per sign-in. The first call checks the request and shows the page; the second, with
// `answered` set, checks it all again, since the parameters have been through the browser, and
// then issues a code.
HttpResponse OidcProvider::Authorize(const Params& params, bool answered) {
  const std::string clientId = Get(params, "client_id");
  const std::string redirectUri = Get(params, "redirect_uri");
  const std::string state = Get(params, "state");
  // Without a known client and a loopback redirect address there is nobody safe to answer:
  // the browser is told so and nothing is redirected.
  const auto& ids = settings.clientIds;
  if (std::find(ids.begin(), ids.end(), clientId) == ids.end())
    return Html(NoticePage("Sign-in failed", "This application is not known here."), 400);
  if (!IsLoopbackRedirect(redirectUri))
    return Html(NoticePage("Sign-in failed", "The application asked to be answered at an address off this machine."),
                400);
  // Usable only below the two checks above, because it redirects to the address they vouch for.
  // The state goes along so that the client can match the answer to its request.
  auto fail = [&](const char* error, const std::string& description) {
    return Redirect(redirectUri, {{"error", error}, {"error_description", description}, {"state", state}});
  };
  if (Get(params, "response_type") != "code") return fail("unsupported_response_type", "only code is offered");
  if (Get(params, "code_challenge_method") != "S256" || !IsPkceText(Get(params, "code_challenge")))
    return fail("invalid_request", "a PKCE challenge with method S256 is required");
  std::string scope = Get(params, "scope");
  if (scope.find("openid") == std::string::npos) return fail("invalid_scope", "the openid scope is required");

  if (!answered) {
    std::vector<std::pair<std::string, std::string>> carried;
    for (const char* name : {"client_id", "redirect_uri", "response_type", "scope", "state", "nonce", "code_challenge",
                             "code_challenge_method"}) {
      // Only the listed parameters that were sent go into the page; unknown ones are dropped here.
      if (params.count(name)) carried.emplace_back(name, Get(params, name));
    }
    return Html(SignInPage("/authorize", carried, clientId));
  }

  // Anything but "allow" counts as a refusal, a missing decision included.
  if (Get(params, "decision") != "allow") return fail("access_denied", "the user denied the sign-in");
  std::string email = Get(params, "email");
  while (!email.empty() && std::isspace((unsigned char)email.back())) email.pop_back();
  while (!email.empty() && std::isspace((unsigned char)email.front())) email.erase(0, 1);
  if (!IsEmail(email)) {
    // Shows the page again. The fields the user fills in are left out of the carried ones, or the
    // next answer would hold them twice.
    std::vector<std::pair<std::string, std::string>> carried;
    for (const auto& [name, value] : params)
      if (name != "decision" && name != "email" && name != "name" && name != "nopicture")
        carried.emplace_back(name, value);
    return Html(SignInPage("/authorize", carried, clientId), 400);
  }
  std::string name = Get(params, "name");
  if (name.size() > 64) name.resize(64);
  if (name.find_first_not_of(" \t") == std::string::npos) name = email.substr(0, email.find('@'));

  std::string code = RandomToken(32);
  // An empty token means that no random bytes were to be had; going on would store a grant under
  // the hash of an empty code.
  if (code.empty()) return fail("server_error", "no random bytes");
  const std::int64_t now = Now();
  {
    std::lock_guard lock(mutex);
    // Expired codes go before the limit is checked, so abandoned sign-ins do not hold places for
    // good.
    std::erase_if(codes, [now](const auto& c) { return c.second.expiresAt <= now; });
    if (codes.size() >= kMaxCodes) return fail("temporarily_unavailable", "too many sign-ins waiting");
    codes[Sha256(code)] = Grant{clientId,
                                redirectUri,
                                Get(params, "code_challenge"),
                                Get(params, "nonce"),
                                SubjectOf(email),
                                name,
                                Lower(email),
                                Get(params, "nopicture").empty(),
                                now + settings.codeLifetimeSeconds};
  }
  return Redirect(redirectUri, {{"code", code}, {"state", state}});
}

// Exchanges a code for tokens. The checks run from the client's own credentials to the code and
// then to what the code was bound to, and no token is made until all have passed.
HttpResponse OidcProvider::Token(const Params& params) {
  if (Get(params, "grant_type") != "authorization_code")
    return OAuthError("unsupported_grant_type", "only authorization_code is offered");
  // Checked before the code is looked at, so that a client without its secret spends no code.
  if (!settings.clientSecret.empty() && Get(params, "client_secret") != settings.clientSecret)
    return OAuthError("invalid_client", "the client secret is missing or wrong", 401);
  const std::string code = Get(params, "code");
  std::optional<Grant> grant;
  {
    // Taken out at its first use, whatever comes of it: a code is never good twice.
    std::lock_guard lock(mutex);
    auto it = codes.find(Sha256(code));
    if (it != codes.end()) {
      // Copied out, so that the remaining checks and the signing run without holding the lock.
      grant = it->second;
      codes.erase(it);
    }
  }
  const std::int64_t now = Now();
  // Checked here as well, because expired codes are swept only when a new one is issued. With a
  // lifetime of 60, a code made at 1000 still works at 1059 and no longer at 1060.
  if (!grant || grant->expiresAt <= now) return OAuthError("invalid_grant", "the code is unknown, used or expired");
  if (Get(params, "client_id") != grant->clientId)
    return OAuthError("invalid_grant", "the code was given to another client");
  // Compared as exact text: even a different port or a trailing slash fails.
  if (Get(params, "redirect_uri") != grant->redirectUri)
    return OAuthError("invalid_grant", "the redirect address differs from the authorization request's");
  const std::string verifier = Get(params, "code_verifier");
  // Proves that the caller began this sign-in: only it knows the text whose hash was sent as the
  // challenge. A SHA-256 hash in unpadded Base64url has 43 characters, the shortest length
  // IsPkceText lets through.
  if (!IsPkceText(verifier) || Base64Url(Sha256(verifier)) != grant->challenge)
    return OAuthError("invalid_grant", "the code verifier does not match the challenge");

  json claims = {{"iss", issuer},
                 {"aud", grant->clientId},
                 {"sub", grant->subject},
                 {"name", grant->name},
                 {"email", grant->email},
                 {"email_verified", true},
                 {"iat", now},
                 {"exp", now + settings.tokenLifetimeSeconds}};
  // An account without a picture has no such claim at all, as Google leaves it out.
  if (grant->picture) claims["picture"] = AvatarUrl(grant->subject);
  // Handed back as it was sent, so that the client can tie the id token to its own request; left
  // out when none was given.
  if (!grant->nonce.empty()) claims["nonce"] = grant->nonce;
  std::string idToken = key->SignJwt(claims);
  std::string access = RandomToken(32);
  // Both are made before anything is stored, so a failure leaves no access entry behind. The code
  // is spent all the same.
  if (idToken.empty() || access.empty()) return OAuthError("server_error", "the token could not be made", 500);
  {
    std::lock_guard lock(mutex);
    // Only live tokens should count towards the limit, so the expired ones go first.
    std::erase_if(accesses, [now](const auto& a) { return a.second.expiresAt <= now; });
    if (accesses.size() >= kMaxAccesses) {
      // All tokens get the same lifetime, so on a steady clock the one that expires first is also
      // the oldest.
      auto oldest = std::min_element(accesses.begin(), accesses.end(), [](const auto& a, const auto& b) {
        return a.second.expiresAt < b.second.expiresAt;
      });
      accesses.erase(oldest);
    }
    // Only the hash of the access token is kept. It expires together with the id token.
    accesses[Sha256(access)] =
        Access{grant->subject, grant->name, grant->email, grant->picture, now + settings.tokenLifetimeSeconds};
  }
  return JsonReply({{"access_token", access},
                    {"token_type", "Bearer"},
                    {"expires_in", settings.tokenLifetimeSeconds},
                    {"scope", "openid email profile"},
                    {"id_token", idToken}});
}

HttpResponse OidcProvider::Revoke(const Params& params) {
  // Unknown and already revoked tokens are answered the same way (RFC 7009).
  std::lock_guard lock(mutex);
  // Erasing an unknown key does nothing. Only access tokens are held here; a signed id token
  // carries its own expiry and is not affected.
  accesses.erase(Sha256(Get(params, "token")));
  return JsonReply(json::object());
}

HttpResponse OidcProvider::UserInfo(const HttpRequest& request) {
  const std::string* auth = request.Header("authorization");
  const std::string prefix = "Bearer ";
  std::optional<Access> access;
  if (auth && auth->rfind(prefix, 0) == 0) {
    std::lock_guard lock(mutex);
    // The entry is copied under the lock, so the reply can be built after it is released, even if
    // the token is revoked meanwhile.
    auto it = accesses.find(Sha256(auth->substr(prefix.size())));
    // Expired tokens stay in the map until the next exchange sweeps them, so the time must be
    // checked here.
    if (it != accesses.end() && it->second.expiresAt > Now()) access = it->second;
  }
  if (!access) {
    // A missing header, another scheme and an unknown token all get this same answer.
    HttpResponse r = OAuthError("invalid_token", "the access token is unknown, revoked or expired", 401);
    // HTTP asks a 401 reply to name the scheme the client should use.
    r.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    return r;
  }
  json info = {{"sub", access->subject}, {"name", access->name}, {"email", access->email}};
  if (access->picture) info["picture"] = AvatarUrl(access->subject);
  return JsonReply(info);
}

// The subject consists of hex digits, so it needs no escaping here. Handle sends requests for this
// path to Avatar.
std::string OidcProvider::AvatarUrl(const std::string& subject) const { return issuer + "/avatar/" + subject + ".svg"; }

HttpResponse OidcProvider::Avatar(const std::string& path) const {
  // A pebble in a colour of its own for every account, drawn from the account id.
  std::string id = path.substr(std::string("/avatar/").size());
  // Five characters are the least: ".svg" and one character of id before it. No account is looked
  // up, so any well-formed id has a picture.
  if (id.size() < 5 || id.substr(id.size() - 4) != ".svg" || !IsBase64Url(id.substr(0, id.size() - 4)))
    return Html(NoticePage("Not found", "There is nothing at this address."), 404);
  std::string digest = Sha256(id);
  // The first two bytes of the hash as one number, taken round the colour circle: 0x12 and 0x34
  // give 4660, and 4660 % 360 is hue 340.
  int hue = ((unsigned char)digest[0] << 8 | (unsigned char)digest[1]) % 360;
  std::string colour = HslColour(hue, 0.62, 0.58);
  std::string dark = HslColour(hue, 0.55, 0.38);
  HttpResponse r;
  r.contentType = "image/svg+xml";
  // The picture depends on the path alone, so a browser may keep it for a day.
  r.headers = {{"Cache-Control", "max-age=86400"}};
  // Only the two computed colours are put into the markup; no text from the path gets in. The
  // darker ellipse sits 6 units lower and shows as the pebble's shaded edge.
  r.body =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">"
      "<rect width=\"128\" height=\"128\" rx=\"28\" fill=\"#fff6e4\"/>"
      "<ellipse cx=\"64\" cy=\"72\" rx=\"46\" ry=\"38\" fill=\"" +
      dark +
      "\"/>"
      "<ellipse cx=\"64\" cy=\"66\" rx=\"44\" ry=\"36\" fill=\"" +
      colour +
      "\"/>"
      "<ellipse cx=\"48\" cy=\"50\" rx=\"14\" ry=\"8\" fill=\"#ffffff\" opacity=\"0.45\"/>"
      "<circle cx=\"50\" cy=\"68\" r=\"6\" fill=\"#2b2350\"/><circle cx=\"78\" cy=\"68\" r=\"6\" fill=\"#2b2350\"/>"
      "<path d=\"M52 84 Q64 94 76 84\" stroke=\"#2b2350\" stroke-width=\"5\" fill=\"none\" "
      "stroke-linecap=\"round\"/></svg>";
  return r;
}

}  // namespace pqoidc
