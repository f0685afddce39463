#include "server/GameServer.h"

#include <openssl/crypto.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
#include <span>

#include "protocol/Endpoints.h"
#include "server/SessionTokens.h"
#include "server/WalletLedger.h"
#include "server/http/FormBody.h"
#include "server/http/Reply.h"

namespace pqserver {

namespace {

namespace protocol = pq::protocol;
using nlohmann::json;
using nlohmann::ordered_json;

// Texts the player may see (the client shows "message" as it is).
constexpr const char* kUnverifiable = "The request could not be verified. Please update the game and try again.";
constexpr const char* kUnreadable = "The request could not be read.";
constexpr const char* kSignInFirst = "Please restart the game to sign in.";
constexpr const char* kSessionExpired = "Your session has expired. Please restart the game.";
constexpr const char* kNoDevice = "This device could not be identified.";
constexpr const char* kLoginUnavailable = "Account sign-in is not available at the moment.";
constexpr const char* kLoginFailed = "The sign-in could not be verified. Please try again.";
constexpr const char* kLoginType = "This kind of sign-in is not supported.";
constexpr const char* kOtherAccount = "This game is already linked to another account.";
constexpr const char* kUnknownOperation = "This operation is not supported.";
constexpr const char* kWrongMethod = "This operation is not supported this way.";
constexpr const char* kBusy = "The server is busy. Please try again.";
constexpr const char* kFault = "The server could not answer. Please try again.";
constexpr const char* kTooFast = "Too many sign-ins from here. Please wait a little and try again.";
constexpr const char* kNotAllowed = "This is not available without its key.";

constexpr int kGoogleAccount = 2;
constexpr std::size_t kMaxDeviceChars = 512;
constexpr std::int64_t kPruneEveryMs = 3600 * 1000;

std::int64_t SystemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Economy::Rng& ThreadRng() {
  thread_local Economy::Rng rng = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device()};
    return Economy::Rng(seed);
  }();
  return rng;
}

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string BodyOf(const Outcome& outcome) {
  return outcome.ok ? Reply::SuccessBody(outcome.data) : Reply::RefusalBody(outcome.message, outcome.data);
}

PlayerState LoadState(const PlayerRecord& record) { return json::parse(record.state).get<PlayerState>(); }

std::string StateText(const PlayerState& state) { return Dump(json(state)); }

// The reply code as the metrics label it: our replies all begin with {"code":N.
std::string_view ReplyCode(const HttpResponse& response) {
  const std::string_view kStart = Reply::CodeStart();
  std::string_view body = response.body;
  if (body.substr(0, kStart.size()) != kStart) return {};
  std::size_t end = kStart.size();
  while (end < body.size() && end < kStart.size() + 4 && (std::isdigit((unsigned char)body[end]) || body[end] == '-'))
    ++end;
  return body.substr(kStart.size(), end - kStart.size());
}

// The address of "host:port" (IPv6 hosts included: the port follows the last colon).
std::string_view PeerAddress(std::string_view remote) {
  std::size_t colon = remote.rfind(':');
  return colon == std::string_view::npos ? remote : remote.substr(0, colon);
}

// True when any text in the value, member names included, holds U+0000. Such a text cannot be
// stored alike everywhere (PostgreSQL cuts it there, SQLite keeps it whole), so it never gets in.
bool HoldsNul(const json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_array()) return std::any_of(value.begin(), value.end(), [](const json& item) { return HoldsNul(item); });
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (key.find('\0') != std::string::npos || HoldsNul(item)) return true;
    }
  }
  return false;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

GameServer::GameServer(const ServerConfig& config, const Envelope& envelope, Store& store, const Economy& economy,
                       const IdTokenVerifier& verifier, const HouseAds& houseAds, Clock clock)
    : config(config),
      envelope(envelope),
      store(store),
      economy(economy),
      verifier(verifier),
      clock(clock ? std::move(clock) : Clock(SystemNowMs)),
      giftFiles("/gift/", config.webDir / "gift"),
      iconFiles("/icons/", config.webDir / "icons"),
      houseAds(houseAds),
      creativeFiles(std::string(HouseAds::kCreativePrefix), config.webDir / "ads"),
      guestsPerAddress(config.limits.guestsPerAddress.burst, config.limits.guestsPerAddress.perHour),
      guestsPerDevice(config.limits.guestsPerDevice.burst, config.limits.guestsPerDevice.perHour),
      sessionsPerAddress(config.limits.sessionsPerAddress.burst, config.limits.sessionsPerAddress.perHour),
      sessionsPerDevice(config.limits.sessionsPerDevice.burst, config.limits.sessionsPerDevice.perHour) {}

GameServer::Kind GameServer::KindOf(const Endpoint& endpoint) {
  if (&endpoint == &protocol::kAuthDevice) return Kind::Auth;
  if (&endpoint == &protocol::kBindingLogin) return Kind::Login;
  if (&endpoint == &protocol::kCancellation) return Kind::Cancellation;
  return Kind::Economy;
}

Rules GameServer::AdaptRules(Rules rules, const ServerConfig& config, const std::string& boundAddress) {
  std::string base = config.publicBaseUrl.empty() ? "http://" + boundAddress : config.publicBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  rules.publicBaseUrl = base;
  if (!config.giftPageUrl.empty()) rules.gift.pageUrl = config.giftPageUrl;
  return rules;
}

std::string GameServer::CanonicalDevice(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null() || value.is_discarded()) return {};
  return Dump(value);
}

std::string GameServer::CanonicalDeviceText(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::string(text);
  return CanonicalDevice(value);
}

std::int64_t GameServer::SessionNotBefore(std::int64_t now) const {
  return now - std::int64_t(config.sessionTtlDays) * 24 * 3600 * 1000;
}

HttpResponse GameServer::Handle(const HttpRequest& request) {
  HttpResponse response = *Answer(request, false);
  if (PruneDue()) {
    std::int64_t now = clock();
    std::int64_t last = lastPruneMs.load();
    if (now - last >= kPruneEveryMs && lastPruneMs.compare_exchange_strong(last, now)) {
      try {
        Prune();
      } catch (const std::exception& e) {
        spdlog::warn("pruning old sessions and replies failed: {}", e.what());
      }
    }
  }
  return response;
}

std::optional<HttpResponse> GameServer::HandleInline(const HttpRequest& request) {
  // The hourly clean-up is a write: the next request on a worker does it.
  if (PruneDue()) return std::nullopt;
  return Answer(request, true);
}

bool GameServer::PruneDue() const { return clock() - lastPruneMs.load() >= kPruneEveryMs; }

std::optional<HttpResponse> GameServer::Answer(const HttpRequest& request, bool quick) {
  auto started = std::chrono::steady_clock::now();
  std::string_view label = "other";
  std::optional<HttpResponse> response;
  try {
    response = Route(request, label, quick);
  } catch (const StoreError& e) {
    metrics.StoreFailure();
    spdlog::error("{} {}: store: {}", request.method, request.path, e.what());
    response = Reply::Refusal(kBusy, 503);
  } catch (const json::exception& e) {
    spdlog::error("{} {}: unreadable player state: {}", request.method, request.path, e.what());
    response = Reply::Refusal(kFault, 500);
  } catch (const std::exception& e) {
    spdlog::error("{} {}: {}", request.method, request.path, e.what());
    response = Reply::Refusal(kFault, 500);
  }
  if (!response) return std::nullopt;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  metrics.Record(label, response->status, ReplyCode(*response), seconds);
  spdlog::debug("{} {} {} -> {} in {:.1f} ms", request.remote, request.method, request.path, response->status,
                seconds * 1000);
  return response;
}

std::optional<HttpResponse> GameServer::Route(const HttpRequest& request, std::string_view& label, bool quick) {
  const std::string& path = request.path;
  if (path == "/metrics" && !MetricsAllowed(request)) {
    label = "/metrics";
    // Without a token set, the game port does not serve the counters at all.
    if (config.metricsToken.empty()) return Reply::Refusal(kUnknownOperation, 404);
    HttpResponse r = Reply::Refusal(kNotAllowed, 401);
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
  }
  if (path == "/healthz" || path == "/metrics") {
    label = path == "/healthz" ? "/healthz" : "/metrics";
    if (request.method != "GET") return Reply::Refusal(kWrongMethod, 405);
    HttpResponse r;
    r.contentType = path == "/healthz" ? "text/plain; charset=utf-8" : "text/plain; version=0.0.4; charset=utf-8";
    r.body = path == "/healthz" ? "ok" : metrics.Render();
    return r;
  }
  if (giftFiles.Handles(path)) {
    if (quick) return std::nullopt;  // reads files
    label = "/gift/";
    return giftFiles.Serve(request);
  }
  if (iconFiles.Handles(path)) {
    if (quick) return std::nullopt;
    label = "/icons/";
    return iconFiles.Serve(request);
  }
  if (path == HouseAds::kVastPath || path == HouseAds::kImpressionPath) {
    label = path == HouseAds::kVastPath ? HouseAds::kVastPath : HouseAds::kImpressionPath;
    return HouseAdvert(request);  // built in memory, quick
  }
  if (creativeFiles.Handles(path)) {
    if (quick) return std::nullopt;
    label = HouseAds::kCreativePrefix;
    return creativeFiles.Serve(request);
  }
  // Every game endpoint is in the protocol's table, with its method.
  const Endpoint* endpoint = protocol::Find(path);
  if (!endpoint) return Reply::Refusal(kUnknownOperation, 404);
  label = endpoint->path;
  const bool post = endpoint->method == protocol::Method::Post;
  if (request.method != (post ? "POST" : "GET")) {
    HttpResponse r = Reply::Refusal(kWrongMethod, 405);
    r.headers.emplace_back("Allow", post ? "POST" : "GET");
    return r;
  }
  if (post) {
    if (quick) return std::nullopt;  // opening the envelope is an RSA private-key operation
    return Post(request, *endpoint);
  }
  return Get(request, *endpoint, quick);
}

bool GameServer::MetricsAllowed(const HttpRequest& request) const {
  const std::string& expected = config.metricsToken;
  if (expected.empty() || request.HeaderCount("Authorization") != 1) return false;
  constexpr std::string_view kScheme = "Bearer ";
  std::string_view given = *request.Header("Authorization");
  if (given.substr(0, kScheme.size()) != kScheme) return false;
  given.remove_prefix(kScheme.size());
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

HttpResponse GameServer::HouseAdvert(const HttpRequest& request) {
  HttpResponse r;
  r.contentType = "application/xml; charset=utf-8";
  r.headers.emplace_back("Cache-Control", "no-store");
  auto refuse = [&](int status, std::string_view why) {
    r.status = status;
    r.body = HouseAds::EmptyVast(why);
    return r;
  };
  if (request.method != "GET") {
    refuse(405, "only GET is answered here");
    r.headers.emplace_back("Allow", "GET");
    return r;
  }
  auto query = FormBody::Parse(request.query);
  if (!query) return refuse(400, "the query is malformed");
  auto field = [&](const char* name) -> std::string {
    auto it = query->find(name);
    return it == query->end() ? std::string() : it->second;
  };
  auto format = HouseAds::FormatNamed(field("format"));
  if (!format) return refuse(400, "format must be interstitial, rewarded or banner");
  if (request.path == HouseAds::kImpressionPath) {
    // Counted in /metrics under this path; nothing else is kept.
    r.status = 204;
    r.contentType = "text/plain; charset=utf-8";
    return r;
  }
  r.body = houseAds.Vast(*format, field("network"), economy.rules().publicBaseUrl, field("lang"));
  return r;
}

HttpResponse GameServer::EnvelopeRefusal() {
  metrics.EnvelopeFailure();
  return Reply::Refusal(kUnverifiable);
}

HttpResponse GameServer::Post(const HttpRequest& request, const Endpoint& endpoint) {
  // Each envelope header exactly once: a repeated one would leave open which copy counts.
  if (request.HeaderCount("reqTag") != 1 || request.HeaderCount("reqID") != 1) return EnvelopeRefusal();
  auto form = FormBody::Parse(request.body);
  if (!form) return EnvelopeRefusal();
  auto field = form->find("reqBody");
  if (field == form->end()) return EnvelopeRefusal();

  if (endpoint.identity) {
    // The identity requests also name the application: "rcs" is the package identifier under
    // the fixed key, "platform" the platform code.
    const std::string* rcs = request.Header("rcs");
    const std::string* platform = request.Header("platform");
    if (request.HeaderCount("rcs") != 1 || request.HeaderCount("platform") != 1 || platform->size() > 4 ||
        !AllDigits(*platform)) {
      return EnvelopeRefusal();
    }
    auto package = envelope.DecryptFixed(*rcs);
    if (!package || *package != config.packageIdentifier) return EnvelopeRefusal();
  }

  auto opened = envelope.Open({*request.Header("reqTag"), *request.Header("reqID"), field->second});
  if (!opened || opened->material.packageIdentifier != config.packageIdentifier) return EnvelopeRefusal();

  if (request.HeaderCount("token") > 1) return Reply::Refusal(kSessionExpired);
  std::string token = request.Header("token") ? *request.Header("token") : std::string();

  json body = json::parse(opened->body, nullptr, false);
  if (body.is_discarded()) {
    // The cancellation body is the device text itself, which need not be JSON.
    if (endpoint.body != protocol::Body::DeviceText) return Reply::Refusal(kUnreadable);
    body = opened->body;
  }
  if (HoldsNul(body)) return Reply::Refusal(kUnreadable);

  std::int64_t now = clock();
  // A captured envelope is good only for a short while: one sealed too long ago or too far
  // ahead is refused like any other that does not verify.
  if (!InWindow(opened->material.time, now)) return EnvelopeRefusal();
  // Named by its RSA block: a copy carries the same one, while two envelopes the game seals
  // never do (the block's padding is random), even for the same body in the same second.
  const Sealed sealed{SessionTokens::Hash(*request.Header("reqTag")), opened->material.time * 1000};
  switch (KindOf(endpoint)) {
    case Kind::Auth:
      return AuthDevice(body, sealed, PeerAddress(request.remote), now);
    case Kind::Login:
      return Login(body, token, opened->material.uid, sealed, PeerAddress(request.remote), now);
    default:
      return *WithSession(endpoint, body, token, opened->material.uid, &sealed, now);  // may write: always an answer
  }
}

bool GameServer::InWindow(std::int64_t sealedSeconds, std::int64_t nowMs) const {
  const std::int64_t now = nowMs / 1000;
  return sealedSeconds >= now - config.envelopeMaxAgeSeconds - config.envelopeClockSkewSeconds &&
         sealedSeconds <= now + config.envelopeClockSkewSeconds;
}

std::optional<HttpResponse> GameServer::Get(const HttpRequest& request, const Endpoint& endpoint, bool quick) {
  if (request.HeaderCount("token") > 1) return Reply::Refusal(kSessionExpired);
  // A database over the network would hold up the I/O thread for its round trips.
  if (quick && !store.ReadsWithoutWaiting()) return std::nullopt;
  static const std::string kNoToken;
  const std::string* token = request.Header("token");
  return WithSession(endpoint, json(nullptr), token ? *token : kNoToken, std::nullopt, nullptr, clock(), !quick);
}

std::optional<HttpResponse> GameServer::Admit(std::string_view peer, const std::string& device, bool guest,
                                              std::int64_t now) {
  // Devices are kept by their digest: the limiter's memory does not grow with long device texts.
  const std::string deviceKey = SessionTokens::Hash(device);
  struct Check {
    RateLimiter& limiter;
    std::string_view key;
    std::string_view name;
  };
  const Check sessionChecks[] = {{sessionsPerAddress, peer, "sessions_per_address"},
                                 {sessionsPerDevice, deviceKey, "sessions_per_device"}};
  const Check guestChecks[] = {{guestsPerAddress, peer, "guests_per_address"},
                               {guestsPerDevice, deviceKey, "guests_per_device"}};
  for (const Check& check : guest ? std::span<const Check>(guestChecks) : std::span<const Check>(sessionChecks)) {
    RateLimiter::Verdict verdict = check.limiter.Take(check.key, now);
    if (verdict.allowed) continue;
    metrics.RateLimited(check.name);
    spdlog::debug("{} refused from {}", check.name, peer);
    HttpResponse r = Reply::Refusal(kTooFast, 429);
    r.headers.emplace_back("Retry-After", std::to_string((verdict.retryAfterMs + 999) / 1000));
    return r;
  }
  return std::nullopt;
}

long long GameServer::BoundSessions(StoreTransaction& tx, const std::string& uid) {
  if (config.limits.sessionsPerPlayer <= 0) return 0;
  return tx.KeepNewestSessions(uid, config.limits.sessionsPerPlayer);
}

HttpResponse GameServer::AuthDevice(const json& body, const Sealed& sealed, std::string_view peer, std::int64_t now) {
  const std::string_view member = protocol::AuthDeviceBody::device.name;
  if (!body.is_object() || !body.contains(member)) return Reply::Refusal(kNoDevice);
  std::string device = CanonicalDevice(body[member]);
  if (device.empty() || device.size() > kMaxDeviceChars) return Reply::Refusal(kNoDevice);
  if (auto refused = Admit(peer, device, false, now)) return *refused;
  auto token = SessionTokens::New();
  if (!token) return Reply::Refusal(kBusy, 503);
  std::string hash = SessionTokens::Hash(*token);

  std::string reply;
  std::optional<HttpResponse> refused;
  bool copy = false;
  bool guestAdmitted = false;
  long long revoked = 0;
  // Thrown out of the transaction to roll back a new guest its limits refused.
  struct GuestRefused {};
  try {
    store.Transact([&](StoreTransaction& tx) {
      // A copy of an authentication would hand out another session: it is refused.
      copy = tx.Sealed(sealed.envelopeHash).has_value();
      if (copy) return;
      std::optional<PlayerRecord> record;
      if (auto uid = tx.DeviceUid(device)) record = tx.LockPlayer(*uid);
      PlayerState state;
      std::string before;
      if (record) {
        state = LoadState(*record);
        before = record->state;
      } else {
        std::string uid = tx.NextUid();
        state = economy.NewGuest(uid, now);
        state.device = device;
        tx.InsertPlayer(uid, StateText(state), now);
        // Fails (and the whole transaction is repeated) when a concurrent first authentication
        // of the same device linked it first; the repeat then finds that player.
        tx.LinkDevice(device, uid, now, false);
        // Only the request that linked the device spends from the guest limits (once, even when
        // the transaction is repeated): the others of the same moment repeat and find this guest.
        if (!guestAdmitted) {
          refused = Admit(peer, device, true, now);
          if (refused) throw GuestRefused{};
          guestAdmitted = true;
        }
        record = PlayerRecord{uid, {}};
        spdlog::info("new guest {}", uid);
      }
      tx.RecordSealed(sealed.envelopeHash, record->uid, std::nullopt, sealed.sealedMs);
      tx.AddSession(hash, record->uid, now);
      revoked = BoundSessions(tx, record->uid);
      const PlayerState loaded = state;
      Outcome outcome = economy.AuthDevice(state, *token, now);
      std::string after = StateText(state);
      if (after != before) tx.SavePlayer(record->uid, after, now);
      WalletLedger::Record(tx, record->uid, loaded, state, protocol::kAuthDevice.name, std::nullopt, now);
      reply = BodyOf(outcome);
    });
  } catch (const GuestRefused&) {
    return *refused;
  }
  if (copy) return EnvelopeRefusal();
  if (revoked > 0) metrics.SessionsRevoked(revoked);
  return Reply::Json(reply);
}

HttpResponse GameServer::Login(const json& body, const std::string& token, const std::string& envelopeUid,
                               const Sealed& sealed, std::string_view peer, std::int64_t now) {
  if (!verifier.Enabled()) return Reply::Refusal(kLoginUnavailable);
  if (token.empty()) return Reply::Refusal(kSignInFirst);
  if (!SessionTokens::WellFormed(token)) return Reply::Refusal(kSessionExpired);
  if (!body.is_object()) return Reply::Refusal(kUnreadable);
  using F = protocol::Fields<protocol::RepLoginBodyInfo>;

  auto idToken = body.find(F::idToken.member.name);
  if (idToken == body.end() || !idToken->is_string()) return Reply::Refusal(kLoginFailed);
  IdTokenCheck check = verifier.Verify(idToken->get<std::string>(), now / 1000);
  if (!check.claims) {
    spdlog::info("account login refused: {}", check.error);
    return Reply::Refusal(kLoginFailed);
  }
  const IdTokenClaims& claims = *check.claims;
  auto type = body.find(F::accountType.member.name);
  if (type != body.end() && !type->is_null() &&
      (!type->is_number_integer() || type->get<long long>() != kGoogleAccount)) {
    return Reply::Refusal(kLoginType);
  }
  auto account = body.find(F::account.member.name);
  if (account != body.end() && account->is_string() && !account->get<std::string>().empty() &&
      account->get<std::string>() != claims.subject) {
    spdlog::info("account login refused: the account id differs from the token's subject");
    return Reply::Refusal(kLoginFailed);
  }

  // What the verified token says wins over what the client wrote beside it.
  json accountBody = body;
  accountBody[F::account.member.name] = claims.subject;
  accountBody[F::accountType.member.name] = kGoogleAccount;
  if (!claims.email.empty()) accountBody[F::mail.member.name] = claims.email;
  auto emptyText = [&](std::string_view key) {
    auto it = accountBody.find(key);
    return it == accountBody.end() || !it->is_string() || it->get<std::string>().empty();
  };
  if (emptyText(F::name.member.name) && !claims.name.empty()) accountBody[F::name.member.name] = claims.name;
  if (emptyText(F::avatar.member.name) && !claims.picture.empty()) accountBody[F::avatar.member.name] = claims.picture;
  std::string device;
  if (auto d = body.find(F::device.member.name); d != body.end() && d->is_string())
    device = CanonicalDeviceText(d->get<std::string>());

  std::string hash = SessionTokens::Hash(token);
  auto fresh = SessionTokens::New();
  if (!fresh) return Reply::Refusal(kBusy, 503);

  std::string reply;
  std::optional<HttpResponse> refused;
  bool sessionAdmitted = false;
  long long revoked = 0;
  bool copy = false;
  store.Transact([&](StoreTransaction& tx) {
    copy = false;
    auto uid = tx.SessionUid(hash, SessionNotBefore(now));
    std::optional<PlayerRecord> record;
    if (uid && *uid == envelopeUid) record = tx.LockPlayer(*uid);
    if (!record) {
      reply = Reply::RefusalBody(kSessionExpired);
      return;
    }
    // A copy of a login would hand out another session: it is refused.
    if (tx.Sealed(sealed.envelopeHash)) {
      reply = Reply::RefusalBody(kUnverifiable);
      copy = true;
      return;
    }
    tx.RecordSealed(sealed.envelopeHash, record->uid, std::nullopt, sealed.sealedMs);
    PlayerState state = LoadState(*record);
    auto bound = tx.AccountUid(kGoogleAccount, claims.subject);

    if (!bound || *bound == record->uid) {
      // Bind the account to the player of this session (or refresh an existing binding).
      if (!bound && state.accountBound && state.account != claims.subject) {
        reply = Reply::RefusalBody(kOtherAccount);
        return;
      }
      const PlayerState loaded = state;
      Outcome outcome = economy.Login(state, accountBody, now, ThreadRng());
      if (outcome.ok) {
        if (!bound) tx.LinkAccount(kGoogleAccount, claims.subject, record->uid, now);
        tx.SavePlayer(record->uid, StateText(state), now);
        WalletLedger::Record(tx, record->uid, loaded, state, protocol::kBindingLogin.name, std::nullopt, now);
        outcome.data[protocol::BindingLoginData::userInfo.name][protocol::UserInfo::token.name] = token;
      }
      reply = BodyOf(outcome);
      return;
    }

    // The account already has a player: this device now plays as that player.
    // A suspended player may not leave for another one.
    if (state.status == kStatusSuspended) {
      reply = Reply::RefusalBody(economy.rules().messages.suspended);
      return;
    }
    // Only a device of the session's own player moves (or one that already plays as the
    // account's player): any other device text would take a device away from whoever has it.
    std::optional<std::string> deviceUid;
    if (!device.empty() && device.size() <= kMaxDeviceChars) deviceUid = tx.DeviceUid(device);
    if (!deviceUid || (*deviceUid != record->uid && *deviceUid != *bound)) {
      spdlog::info("account login refused: player {} named a device that is not its own", record->uid);
      reply = Reply::RefusalBody(kNoDevice);
      return;
    }
    auto owner = tx.LockPlayer(*bound);
    if (!owner) throw StoreError("account " + claims.subject + " names a missing player", false);
    PlayerState ownerState = LoadState(*owner);
    const PlayerState ownerLoaded = ownerState;
    Outcome outcome = economy.Login(ownerState, accountBody, now, ThreadRng());
    if (outcome.ok && !sessionAdmitted) {
      refused = Admit(peer, device, false, now);
      sessionAdmitted = !refused;
    }
    if (refused) return;
    if (outcome.ok) {
      tx.LinkDevice(device, owner->uid, now, true);
      tx.AddSession(SessionTokens::Hash(*fresh), owner->uid, now);
      revoked = BoundSessions(tx, owner->uid);
      tx.SavePlayer(owner->uid, StateText(ownerState), now);
      WalletLedger::Record(tx, owner->uid, ownerLoaded, ownerState, protocol::kBindingLogin.name, std::nullopt, now);
      outcome.data[protocol::BindingLoginData::userInfo.name][protocol::UserInfo::token.name] = *fresh;
      spdlog::info("device of player {} moved to the account's player {}", record->uid, owner->uid);
    }
    reply = BodyOf(outcome);
  });
  if (copy) metrics.EnvelopeFailure();
  if (revoked > 0) metrics.SessionsRevoked(revoked);
  if (reply.empty() && refused) return *refused;
  return Reply::Json(reply);
}

std::optional<HttpResponse> GameServer::WithSession(const Endpoint& endpoint, const json& body,
                                                    const std::string& token,
                                                    const std::optional<std::string>& envelopeUid, const Sealed* sealed,
                                                    std::int64_t now, bool mayWrite) {
  if (token.empty()) return Reply::Refusal(kSignInFirst);
  if (!SessionTokens::WellFormed(token)) return Reply::Refusal(kSessionExpired);
  std::string hash = SessionTokens::Hash(token);

  std::string reply;
  bool replayed = false;
  bool deleted = false;
  bool copy = false;
  // The operation on the session's player `record` (null: no valid session). Inside the write
  // transaction `tx`; without one (a read) it stops short of writing anything and returns
  // false when it would have to.
  auto operate = [&](StoreTransaction* tx, const PlayerRecord* record) {
    const bool readOnly = tx == nullptr;
    replayed = false;
    // The envelope names the player it was sealed for; it must be the session's player.
    if (!record || (envelopeUid && *envelopeUid != record->uid)) {
      reply = Reply::RefusalBody(kSessionExpired);
      return true;
    }
    // Parsed once per stored text: a player read again unchanged is not parsed again.
    std::shared_ptr<const PlayerState> loaded = PlayerStateCache::Parse(record->uid, record->state);
    PlayerState state = *loaded;

    if (KindOf(endpoint) == Kind::Cancellation) {
      if (readOnly) return false;
      Outcome outcome = economy.Cancellation(state, body, now, ThreadRng());
      if (outcome.ok) {
        deleted = true;
        tx->DeletePlayer(record->uid);
        spdlog::info("player {} cancelled the account; its data is deleted", record->uid);
      }
      reply = BodyOf(outcome);
      return true;
    }

    // The player's row is locked, so a concurrent copy of this request waits here and then
    // finds the reply the first one stored.
    std::optional<std::string> key = economy.IdempotencyKey(endpoint, state, body, now);
    if (key) {
      if (readOnly) return false;
      if (auto stored = tx->StoredReply(record->uid, *key)) {
        reply = std::move(*stored);
        replayed = true;
        return true;
      }
    }
    Outcome outcome = economy.Handle(endpoint, state, body, now, ThreadRng());
    // Most reads change nothing; the state is written back only when it did change.
    if (state != *loaded) {
      if (readOnly) return false;
      tx->SavePlayer(record->uid, StateText(state), now);
      WalletLedger::Record(*tx, record->uid, *loaded, state, endpoint.name, key, now);
    }
    reply = BodyOf(outcome);
    if (outcome.ok && key) tx->StoreReply(record->uid, *key, reply, now);
    return true;
  };
  // A GET first runs as a read, beside other requests; one that turns out to change the
  // player (a new day, lives recovered, the gift card activated) runs again as a write. The
  // session's age is judged here against this request's time, also for a session the store
  // answered from what it kept.
  bool done = false;
  if (endpoint.method == protocol::Method::Get) {
    std::shared_ptr<const SessionRecord> session = store.ReadSession(hash);
    bool valid = session && session->createdMs >= SessionNotBefore(now);
    done = operate(nullptr, valid ? &session->player : nullptr);
  }
  if (!done) {
    if (!mayWrite) return std::nullopt;
    store.Transact([&](StoreTransaction& tx) {
      deleted = copy = false;
      // The session, its player locked and the envelope's earlier reply, in one statement.
      auto found = tx.LockSessionPlayer(hash, SessionNotBefore(now), envelopeUid,
                                        sealed ? std::optional<std::string>(sealed->envelopeHash) : std::nullopt);
      // The same envelope again is answered as the first time and runs nothing; the player's
      // row lock orders it after the first one (and RecordSealed catches a copy that read
      // before the first one committed).
      if (found && found->sealed) {
        const SealedRecord& seen = *found->sealed;
        copy = !seen.reply || seen.uid != found->player.uid;
        reply = copy ? Reply::RefusalBody(kUnverifiable) : *seen.reply;
        replayed = !copy;
        return;
      }
      operate(&tx, found ? &found->player : nullptr);
      if (found && sealed && !deleted)
        tx.RecordSealed(sealed->envelopeHash, found->player.uid, reply, sealed->sealedMs);
    });
  }
  if (copy) metrics.EnvelopeFailure();
  if (replayed) metrics.ReplayedReply();
  return Reply::Json(reply);
}

void GameServer::Prune() {
  std::int64_t now = clock();
  std::int64_t replies = now - std::int64_t(config.idempotencyRetentionDays) * 24 * 3600 * 1000;
  long long removed = 0;
  // A sealed request need not be remembered once its envelope would be refused as too old.
  std::int64_t sealed = now - std::int64_t(config.envelopeMaxAgeSeconds + config.envelopeClockSkewSeconds) * 1000;
  store.Transact([&](StoreTransaction& tx) {
    removed = tx.Prune(SessionNotBefore(now), replies);
    removed += tx.PruneSealed(sealed);
  });
  if (removed > 0) spdlog::info("removed {} expired sessions and stored replies", removed);
}

bool GameServer::SetSuspended(Store& store, const std::string& uid, bool suspended, std::string& error) {
  if (!AllDigits(uid) || uid.size() > 18) {
    error = "\"" + uid + "\" is not a uid";
    return false;
  }
  bool found = false;
  try {
    store.Transact([&](StoreTransaction& tx) {
      auto record = tx.LockPlayer(uid);
      found = record.has_value();
      if (!found) return;
      PlayerState state = LoadState(*record);
      const PlayerState loaded = state;
      Economy::SetSuspended(state, suspended);
      tx.SavePlayer(uid, StateText(state), SystemNowMs());
      WalletLedger::Record(tx, uid, loaded, state, "admin", std::nullopt, SystemNowMs());
    });
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (!found) error = "there is no player " + uid;
  return found;
}

}  // namespace pqserver
