/*
 * Signs a player in with an OpenID issuer and leaves the outcome for another thread to collect.
 * Run calls Attempt, which goes through discovery, listener, browser wait and token exchange in
 * order, and returns a Failed or Canceled outcome at the first step that does not work out. Finish
 * then stores what Attempt returned and raises done. The mutex covers the two values handed
 * across, browserUrl and outcome, while abandoned and browserFailed are atomics that Attempt looks
 * at as it waits. Both HTTP calls go through SigninHttp, which reads abandoned as its stop flag.
 */
#include "signin/SigninFlow.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

#include "protocol/Base64Url.h"
#include "protocol/PercentEncode.h"
#include "signin/LoopbackRedirect.h"

namespace pq {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxReplyBytes = 1 << 20;

// `count` random bytes as Base64url; empty when the system has none to give.
std::string Random(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    // getrandom may deliver fewer bytes than asked, so each round continues at `got`: after 10 of
    // 32 bytes, the next call asks for 22 at offset 10.
    ssize_t n = ::getrandom(bytes.data() + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += std::size_t(n);
  }
  return protocol::Base64Url(bytes);
}

// Returns the 32 raw digest bytes, not hex: the S256 challenge is the Base64url form of exactly
// these bytes.
std::string Sha256(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

// Endpoints are spoken to over TLS, or in the clear on this machine only (the development sign-in).
bool SafeEndpoint(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return true;
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) return false;
  std::string host = url.substr(scheme.size(), url.find_first_of(":/?#", scheme.size()) - scheme.size());
  // The IPv6 literal is looked for in `url` because the cut at the first ":" leaves only "[" in
  // `host`.
  if (url.compare(scheme.size(), 5, "[::1]") == 0 || host == "localhost") return true;
  // The prefix alone is not enough: a name such as "127.example" also starts with "127.", and the
  // digits-and-dots test refuses it.
  return host.rfind("127.", 0) == 0 &&
         std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || std::isdigit((unsigned char)c); });
}

// A missing member and one that is not a string both give an empty string, so callers have one
// case to test.
std::string Text(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  // Checked before appending, so the body never grows past 1,048,576 bytes. Returning 0 for a
  // chunk that has bytes makes curl end the transfer with a write error.
  if (out->size() + size * count > kMaxReplyBytes) return 0;
  out->append(data, size * count);
  return size * count;
}

// A nonzero return makes curl abort the transfer, which SigninHttp then reports as an error with
// status 0.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

SigninOutcome Failed(std::string why) {
  SigninOutcome o;
  o.kind = SigninOutcome::Kind::Failed;
  o.why = std::move(why);
  return o;
}

}  // namespace

SigninHttpReply SigninHttp(const std::string& url, const std::string& form, double timeoutSeconds,
                           const std::atomic<bool>& stop) {
  SigninHttpReply reply;
  if (!SafeEndpoint(url)) {
    reply.error = "an endpoint that is neither https nor on this machine";
    return reply;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    reply.error = "no HTTP client";
    return reply;
  }
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Redirects are not followed, curl's default: a 3xx comes back as its status, and the form is
  // not sent on to another address.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Limits the whole transfer, connecting included: 15 s becomes 15000 ms. A value that truncates
  // to 0 would mean no limit to curl.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, long(timeoutSeconds * 1000));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  // curl leaves progress reports off by default; without this line Progress would not be called
  // and `stop` would go unnoticed.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &stop);
  // Setting the fields is what turns the request into a POST. curl keeps only the pointer, so
  // `form` has to outlive the transfer.
  if (!form.empty()) {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(form.size()));
  }
  CURLcode rc = curl_easy_perform(curl.get());
  // curl does not copy the header list, so it can be freed only once the transfer is over.
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    // curl's own words name the failure, never the request's fields.
    reply.error = curl_easy_strerror(rc);
    return reply;
  }
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

void SigninFlow::Run() {
  SigninOutcome result = Attempt();
  Finish(std::move(result));
}

std::optional<std::string> SigninFlow::TakeBrowserUrl() {
  std::lock_guard lock(mutex);
  std::optional<std::string> url = std::move(browserUrl);
  // A moved-from optional still counts as holding a value; without the reset the next call would
  // hand out an address again.
  browserUrl.reset();
  return url;
}

SigninOutcome SigninFlow::TakeOutcome() {
  std::lock_guard lock(mutex);
  // Moves the strings out, so this is good for one call, made once Done() is true; before that it
  // yields the default Failed with no reason.
  return std::move(outcome);
}

void SigninFlow::Finish(SigninOutcome result) {
  {
    std::lock_guard lock(mutex);
    outcome = std::move(result);
  }
  // Raised only after the outcome is stored, so whoever sees Done() finds the finished outcome.
  done = true;
}

SigninOutcome SigninFlow::Attempt() {
  if (settings.issuer.empty() || settings.clientId.empty()) return Failed("no sign-in issuer or client id configured");
  std::string issuer = settings.issuer;
  while (!issuer.empty() && issuer.back() == '/') issuer.pop_back();

  // 1. Where the issuer's endpoints are.
  SigninHttpReply discovery =
      SigninHttp(issuer + "/.well-known/openid-configuration", {}, settings.httpTimeoutSeconds, abandoned);
  if (discovery.status != 200) return Failed("the issuer's discovery document: " + discovery.error);
  // With exceptions off, malformed text gives a discarded value, which fails the is_object test
  // like any other non-object.
  json doc = json::parse(discovery.body, nullptr, false);
  if (!doc.is_object()) return Failed("the issuer's discovery document is not JSON");
  const std::string authorizationEndpoint = Text(doc, "authorization_endpoint");
  const std::string tokenEndpoint = Text(doc, "token_endpoint");
  // The name may match as configured or without its trailing slashes: configured "X/" accepts "X/"
  // and "X", but configured "X" does not accept "X/".
  if (Text(doc, "issuer") != settings.issuer && Text(doc, "issuer") != issuer)
    return Failed("the discovery document names another issuer");
  // An endpoint missing from the document arrives here as an empty string and is refused too.
  if (!SafeEndpoint(authorizationEndpoint) || !SafeEndpoint(tokenEndpoint))
    return Failed("the discovery document names no usable authorization and token endpoints");

  // 2. The listener the browser comes back to, and the request's secrets.
  LoopbackRedirect listener;
  std::string error;
  // Must come before the address is built, since the redirect URI contains the port the system
  // picked.
  if (!listener.Open(error)) return Failed(error);
  // The verifier stays here until the token exchange and only its hash goes into the browser's
  // address; `state` is matched by the listener, `nonce` against the identity token.
  const std::string verifier = Random(32);
  const std::string state = Random(16);
  const std::string nonce = Random(16);
  if (verifier.empty() || state.empty() || nonce.empty()) return Failed("no random bytes");
  const std::string redirectUri = listener.RedirectUri();
  std::string url = authorizationEndpoint + (authorizationEndpoint.find('?') == std::string::npos ? "?" : "&");
  url += "response_type=code&client_id=" + protocol::PercentEncode(settings.clientId) +
         "&redirect_uri=" + protocol::PercentEncode(redirectUri) +
         "&scope=" + protocol::PercentEncode("openid email profile") + "&state=" + state + "&nonce=" + nonce +
         "&code_challenge=" + protocol::Base64Url(Sha256(verifier)) +
         "&code_challenge_method=S256&prompt=select_account";
  {
    std::lock_guard lock(mutex);
    // From here the owner can take the address; the listener is already open, so even an immediate
    // answer finds it.
    browserUrl = url;
  }

  // 3. The player answers in the browser (or never does).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(settings.browserTimeoutSeconds));
  RedirectAnswer answer;
  while (true) {
    // In slices, so that a browser that could not be opened ends the wait at once.
    auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    // TimedOut may mean only that this slice ended, so the loop waits again on the same listener.
    // A 300 s limit takes about 1500 slices of 200 ms, the last one cut short at the deadline.
    answer = listener.Wait(state, slice, abandoned);
    if (answer.kind == RedirectAnswer::Kind::Abandoned) return Failed("abandoned");
    if (answer.kind != RedirectAnswer::Kind::TimedOut) break;
    if (browserFailed) return Failed("the browser could not be opened");
    if (std::chrono::steady_clock::now() >= deadline) {
      // The player closed the page or walked away: as good as a "no".
      SigninOutcome o;
      o.kind = SigninOutcome::Kind::Canceled;
      o.why = "no answer in the browser within " + std::to_string(int(settings.browserTimeoutSeconds)) + " s";
      return o;
    }
  }
  if (answer.kind == RedirectAnswer::Kind::Denied) {
    SigninOutcome o;
    o.kind = SigninOutcome::Kind::Canceled;
    o.why = "the player denied the sign-in";
    return o;
  }
  if (answer.kind != RedirectAnswer::Kind::Code) return Failed("the issuer answered: " + answer.error);

  // 4. The code for the tokens.
  const std::string form =
      "grant_type=authorization_code&code=" + protocol::PercentEncode(answer.code) +
      "&redirect_uri=" + protocol::PercentEncode(redirectUri) +
      "&client_id=" + protocol::PercentEncode(settings.clientId) + "&code_verifier=" + verifier +
      (settings.clientSecret.empty() ? "" : "&client_secret=" + protocol::PercentEncode(settings.clientSecret));
  SigninHttpReply token = SigninHttp(tokenEndpoint, form, settings.httpTimeoutSeconds, abandoned);
  // Status 0 carries curl's error text; an HTTP refusal leaves `error` empty and is reported by
  // number, such as "HTTP 400".
  if (token.status != 200)
    return Failed("the token endpoint: " +
                  (token.error.empty() ? "HTTP " + std::to_string(token.status) : token.error));
  json tokens = json::parse(token.body, nullptr, false);
  const std::string idToken = tokens.is_object() ? Text(tokens, "id_token") : std::string();
  std::size_t dot1 = idToken.find('.');
  // For "h.p.s" the dots are at 1 and 3 and the middle part is "p". With no dot or just one, dot2
  // is npos, so a single test catches both.
  std::size_t dot2 = dot1 == std::string::npos ? dot1 : idToken.find('.', dot1 + 1);
  if (dot2 == std::string::npos) return Failed("the token endpoint gave no identity token");
  // Some issuers pad their parts; the padding carries nothing.
  std::string part = idToken.substr(dot1 + 1, dot2 - dot1 - 1);
  while (!part.empty() && part.back() == '=') part.pop_back();
  auto payload = protocol::DecodeBase64Url(part);
  // Undecodable Base64url becomes a null value and bad JSON a discarded one; neither is an object.
  json claims = payload ? json::parse(*payload, nullptr, false) : json();
  if (!claims.is_object()) return Failed("the identity token cannot be read");
  // The signature is the game server's to check; here the token must at least be the answer to
  // this request, for this game.
  if (Text(claims, "nonce") != nonce) return Failed("the identity token answers another request");
  // "aud" may be a string or an array. For an array Text gives an empty string, which cannot equal
  // the client id, already known not to be empty; the members are then searched instead.
  bool ours = Text(claims, "aud") == settings.clientId;
  if (auto aud = claims.find("aud"); aud != claims.end() && aud->is_array())
    ours = std::any_of(aud->begin(), aud->end(), [&](const json& a) { return a == settings.clientId; });
  if (!ours) return Failed("the identity token is for another client");

  SigninOutcome o;
  o.kind = SigninOutcome::Kind::SignedIn;
  auto optional = [&](const char* name) -> std::optional<std::string> {
    std::string value = Text(claims, name);
    if (value.empty()) return std::nullopt;
    return value;
  };
  o.user.userId = optional("sub");
  o.user.displayName = optional("name");
  o.user.email = optional("email");
  o.user.imageUrl = optional("picture");
  // The token goes on whole, as received, because its signature covers the original text; only the
  // copy in `part` lost its padding.
  o.user.idToken = idToken;
  o.accessToken = Text(tokens, "access_token");
  o.revocationEndpoint = Text(doc, "revocation_endpoint");
  // Unlike the other two endpoints this one is optional: a missing or refused address is blanked
  // and the sign-in still succeeds.
  if (!SafeEndpoint(o.revocationEndpoint)) o.revocationEndpoint.clear();
  return o;
}

}  // namespace pq
