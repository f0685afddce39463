/*
 * Turns issuer keys into OpenSSL RSA keys and checks RS256 tokens with them. Create loads the keys
 * of the settings first and then tries each fetchable issuer. Verify takes a token apart, finds
 * the keys through its issuer and key id, and reads the remaining claims only once the signature
 * holds. An unknown key id leads through RefetchLimited and FetchKeys to ReadJwks, after which the
 * signature is tried once more. fetchMutex is held across the network calls and is taken before
 * keysMutex, which a fetch holds only while it swaps the keys.
 */
#include "server/IdTokenVerifier.h"
#include "protocol/Base64Url.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace pqserver {

namespace {

using nlohmann::json;

// Checked before any decoding, so the work spent on a token whose signature is still unknown stays
// bounded.
constexpr std::size_t kMaxTokenChars = 16 * 1024;
constexpr int kMinKeyBits = 2048;

std::shared_ptr<EVP_PKEY> Share(EVP_PKEY* key) { return std::shared_ptr<EVP_PKEY>(key, &EVP_PKEY_free); }

// Takes the modulus and exponent as big-endian bytes, the form a JWKS carries once its Base64url
// is decoded. The builder refers to the two numbers without copying them, so they must live until
// OSSL_PARAM_BLD_to_param has run. Gives null on any failure.
std::shared_ptr<EVP_PKEY> KeyFromModulus(const std::string& n, const std::string& e) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), int(n.size()), nullptr), &BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> be(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), int(e.size()), nullptr), &BN_free);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
  if (!bn || !be || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, bn.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, be.get())) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                 &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    return nullptr;
  }
  return Share(key);
}

std::shared_ptr<EVP_PKEY> KeyFromPem(const std::string& pem) {
  // The BIO reads straight from the bytes of `pem` and keeps no copy, so the text must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
  if (!bio) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  return key ? Share(key) : nullptr;
}

// Accepts null, so callers can pass on the result of a failed key build unchecked. A 1024-bit RSA
// key or an elliptic curve key is refused here.
bool UsableRsa(const std::shared_ptr<EVP_PKEY>& key) {
  return key && EVP_PKEY_is_a(key.get(), "RSA") && EVP_PKEY_get_bits(key.get()) >= kMinKeyBits;
}

bool VerifyRs256(EVP_PKEY* key, std::string_view signedPart, const std::string& signature) {
  // An RSA signature is as long as the modulus: 256 bytes for a 2048-bit key. Other lengths are
  // refused without any RSA work.
  if (signature.size() != std::size_t(EVP_PKEY_get_size(key))) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
  // A failed check leaves entries in this thread's OpenSSL error queue, where a later call could
  // mistake them for its own.
  ERR_clear_error();
  return ok;
}

std::optional<std::int64_t> NumericDate(const json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_float()) {
    double d = it->get<double>();
    // Converting a double outside the range of int64 is undefined, so the bounds come first;
    // written as a negation, the test refuses NaN too. A fraction is cut off: 1700000000.9 becomes
    // 1700000000.
    if (!(d > -1e15 && d < 1e15)) return std::nullopt;
    return std::int64_t(d);
  }
  return it->get<std::int64_t>();
}

// A missing claim and one that is not a string both come back empty, so callers test for one case
// only.
std::string TextClaim(const json& claims, const char* name) {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr long kMaxDocumentBytes = 1 << 20;

bool IsLoopbackHttp(const std::string& url) {
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) return false;
  // Without a port, path, query or fragment find_first_of gives npos; the count is then larger
  // than the text and substr takes all the rest.
  std::string host = url.substr(scheme.size(), url.find_first_of(":/?#", scheme.size()) - scheme.size());
  // The cut at the first ":" leaves only "[" of an IPv6 address, so this form is compared in the
  // whole URL.
  if (url.compare(scheme.size(), 5, "[::1]") == 0) return true;
  if (host == "localhost") return true;
  if (host.rfind("127.", 0) != 0) return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || std::isdigit((unsigned char)c); });
}

// Keys are fetched only over TLS, or in the clear from this machine (the development sign-in).
bool MayFetch(const std::string& url) { return url.rfind("https://", 0) == 0 || IsLoopbackHttp(url); }

// Write callback of libcurl, called once for each piece received. It counts the bytes that really
// arrive, whatever length the server announced. Returning fewer bytes than were handed over makes
// curl_easy_perform fail, which FetchJson reports as its error.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (out->size() + size * count > std::size_t(kMaxDocumentBytes)) return 0;  // ends the transfer
  out->append(data, size * count);
  return size * count;
}

// GET of a JSON document; nullopt with `error` for any failure or a status other than 200.
std::optional<json> FetchJson(const std::string& url, long timeoutSeconds, std::string& error) {
  if (!MayFetch(url)) {
    error = url + " is neither https nor on this machine";
    return std::nullopt;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    error = "no HTTP client";
    return std::nullopt;
  }
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its time-outs, which does not go together with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Limits one whole transfer, connecting included. FetchKeys makes two in a row, so with 5
  // seconds a fetch can take about 10.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE, kMaxDocumentBytes);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    error = url + ": " + curl_easy_strerror(rc);
    return std::nullopt;
  }
  // libcurl follows no redirects unless told to, so a 3xx answer ends here too, and the address
  // asked is the one MayFetch has passed.
  if (status != 200) {
    error = url + ": HTTP status " + std::to_string(status);
    return std::nullopt;
  }
  // With exceptions turned off, a text that does not parse gives a discarded value, tested next.
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = url + " is not a JSON object";
    return std::nullopt;
  }
  return doc;
}

}  // namespace

// Appends to `out` and may already have added keys when it fails, so a caller must drop `out` on
// false. A set without any RS256 key is no failure and adds nothing.
bool IdTokenVerifier::ReadJwks(const std::string& text, const std::string& where, std::vector<Key>& out,
                               std::string& error) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("keys") || !doc["keys"].is_array()) {
    error = where + " is not a key set ({\"keys\": [...]})";
    return false;
  }
  for (const auto& k : doc["keys"]) {
    if (!k.is_object() || TextClaim(k, "kty") != "RSA") continue;  // other key kinds cannot sign RS256
    std::string alg = TextClaim(k, "alg");
    // "alg" is optional in a key; only one that names another algorithm is passed over.
    if (!alg.empty() && alg != "RS256") continue;
    auto n = pq::protocol::DecodeBase64Url(TextClaim(k, "n"));
    auto e = pq::protocol::DecodeBase64Url(TextClaim(k, "e"));
    // Bad Base64url and an empty number both end as a null key, which UsableRsa refuses, and with
    // it the whole set.
    auto key = n && e && !n->empty() && !e->empty() ? KeyFromModulus(*n, *e) : nullptr;
    ERR_clear_error();
    if (!UsableRsa(key)) {
      error = where + ": key \"" + TextClaim(k, "kid") + "\" is not a usable RSA key of " +
              std::to_string(kMinKeyBits) + " bits or more";
      return false;
    }
    // The issuer stays empty, which marks a key of the settings; FetchKeys fills it in for fetched
    // ones.
    out.push_back({TextClaim(k, "kid"), {}, key});
  }
  return true;
}

std::unique_ptr<IdTokenVerifier> IdTokenVerifier::Create(const GoogleSignInConfig& config, std::string& error) {
  std::unique_ptr<IdTokenVerifier> v(new IdTokenVerifier());
  v->issuers = config.issuers;
  v->audience = config.audience;
  v->leewaySeconds = config.leewaySeconds;
  v->keysFromIssuers = config.keysFromIssuers;
  v->refetchInterval = std::chrono::seconds(config.keyRefetchSeconds);
  v->fetchTimeoutSeconds = config.keyFetchTimeoutSeconds;
  if (!config.jwksFile.empty()) {
    std::ifstream in(config.jwksFile, std::ios::binary);
    if (!in) {
      error = "cannot read the sign-in keys " + config.jwksFile.string();
      return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ReadJwks(text.str(), config.jwksFile.string(), v->keys, error)) return nullptr;
  }
  for (const auto& [kid, pem] : config.pemKeys) {
    auto key = KeyFromPem(pem);
    ERR_clear_error();
    if (!UsableRsa(key)) {
      error =
          "sign-in key \"" + kid + "\" is not a PEM RSA public key of " + std::to_string(kMinKeyBits) + " bits or more";
      return nullptr;
    }
    v->keys.push_back({kid, {}, key});
  }
  bool anyFetchable = false;
  for (const std::string& issuer : v->issuers) {
    if (!v->Fetchable(issuer)) continue;
    anyFetchable = true;
    std::string why;
    std::lock_guard lock(v->fetchMutex);
    // Noted before the fetch, so a failed try counts as well: with an interval of 60 seconds, a
    // token arriving 20 seconds later starts no new fetch.
    v->lastFetch[issuer] = std::chrono::steady_clock::now();
    if (!v->FetchKeys(issuer, why)) spdlog::warn("sign-in keys of {} not fetched yet: {}", issuer, why);
  }
  // A failed fetch is tolerated because a later token can repeat it. Without keys and without an
  // issuer to ask, no token could ever verify, so creation fails.
  if (v->Enabled() && v->keys.empty() && !anyFetchable) {
    error = "sign-in issuers are configured but no key to check their tokens";
    return nullptr;
  }
  return v;
}

std::size_t IdTokenVerifier::KeyCount() const {
  std::shared_lock lock(keysMutex);
  return keys.size();
}

bool IdTokenVerifier::Fetchable(const std::string& issuer) const { return keysFromIssuers && MayFetch(issuer); }

// The caller must hold fetchMutex. The network calls run without keysMutex, so other threads go on
// verifying with the old keys meanwhile.
bool IdTokenVerifier::FetchKeys(const std::string& issuer, std::string& error) const {
  // Trailing slashes go so that the path is not joined with a double one; the comparison with the
  // document still uses the issuer exactly as configured.
  std::string base = issuer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto discovery = FetchJson(base + "/.well-known/openid-configuration", fetchTimeoutSeconds, error);
  if (!discovery) return false;
  // The document must be the issuer's own, as discovery requires.
  if (TextClaim(*discovery, "issuer") != issuer) {
    error = "the discovery document names issuer \"" + TextClaim(*discovery, "issuer") + "\"";
    return false;
  }
  std::string jwksUri = TextClaim(*discovery, "jwks_uri");
  if (jwksUri.empty()) {
    error = "the discovery document has no jwks_uri";
    return false;
  }
  auto jwks = FetchJson(jwksUri, fetchTimeoutSeconds, error);
  if (!jwks) return false;
  // Read into a local list first, so that a bad document leaves the present keys untouched.
  std::vector<Key> fetched;
  if (!ReadJwks(jwks->dump(), jwksUri, fetched, error)) return false;
  for (Key& k : fetched) k.issuer = issuer;
  // Removal and insertion share one exclusive lock, so a reader sees the old set or the new one,
  // never a gap between them. Keys of the settings have no issuer and stay.
  std::unique_lock lock(keysMutex);
  std::erase_if(keys, [&](const Key& k) { return k.issuer == issuer; });
  keys.insert(keys.end(), fetched.begin(), fetched.end());
  spdlog::info("sign-in keys of {}: {} fetched", issuer, fetched.size());
  return true;
}

// Threads that meet the same unknown key id queue on the mutex. The first one fetches; those
// behind it find a recent time in lastFetch, return at once and try again with the keys it
// brought.
void IdTokenVerifier::RefetchLimited(const std::string& issuer) const {
  std::lock_guard lock(fetchMutex);
  auto now = std::chrono::steady_clock::now();
  auto last = lastFetch.find(issuer);
  if (last != lastFetch.end() && now - last->second < refetchInterval) return;
  lastFetch[issuer] = now;
  std::string why;
  if (!FetchKeys(issuer, why)) spdlog::warn("sign-in keys of {} not fetched: {}", issuer, why);
}

// Tries each key that could fit. One without an id, or any key when the token has none, is tried
// as well: for the id "b" among "a", "" and "b", only "a" is skipped. `kidKnown` tells Verify
// whether a key tried carried the token's id, in which case a failure is no reason to fetch again.
bool IdTokenVerifier::VerifyWithKeys(const std::string& issuer, const std::string& kid, std::string_view signedPart,
                                     const std::string& signature, bool& kidKnown) const {
  std::shared_lock lock(keysMutex);
  kidKnown = false;
  for (const Key& k : keys) {
    if (!k.issuer.empty() && k.issuer != issuer) continue;
    if (!kid.empty() && !k.kid.empty() && k.kid != kid) continue;
    kidKnown = kidKnown || (!kid.empty() && k.kid == kid);
    if (VerifyRs256(k.key.get(), signedPart, signature)) return true;
  }
  return false;
}

IdTokenCheck IdTokenVerifier::Verify(std::string_view token, std::int64_t nowSeconds) const {
  if (!Enabled()) return {std::nullopt, "no issuer configured"};
  if (token.empty() || token.size() > kMaxTokenChars) return {std::nullopt, "missing or oversized token"};
  std::size_t dot1 = token.find('.');
  // When there is no first dot, npos is passed on; npos + 1 would wrap to 0 and search from the
  // start.
  std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
    return {std::nullopt, "not a JWT"};
  }
  auto headerText = pq::protocol::DecodeBase64Url(token.substr(0, dot1));
  auto payloadText = pq::protocol::DecodeBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1));
  auto signature = pq::protocol::DecodeBase64Url(token.substr(dot2 + 1));
  if (!headerText || !payloadText || !signature) return {std::nullopt, "bad Base64url"};
  json header = json::parse(*headerText, nullptr, false);
  json claims = json::parse(*payloadText, nullptr, false);
  // A discarded parse result is no object either, so malformed JSON is refused here too.
  if (!header.is_object() || !claims.is_object()) return {std::nullopt, "header or claims are not JSON objects"};

  // Only RS256: "none", HMAC with a public key as secret and the like are refused outright.
  if (TextClaim(header, "alg") != "RS256") return {std::nullopt, "algorithm is not RS256"};
  std::string kid = TextClaim(header, "kid");
  // The signature covers the encoded text as received, not the decoded JSON: of "aa.bb.cc" it is
  // "aa.bb".
  std::string_view signedPart = token.substr(0, dot2);
  IdTokenClaims out;
  out.issuer = TextClaim(claims, "iss");
  // The issuer is read ahead of the signature check because it selects the keys. One that is not
  // configured reaches neither the keys nor a fetch.
  const bool accepted = std::find(issuers.begin(), issuers.end(), out.issuer) != issuers.end();
  bool kidKnown = false;
  bool verified = accepted && VerifyWithKeys(out.issuer, kid, signedPart, *signature, kidKnown);
  // A key id nobody knows: the issuer may have rolled its keys since they were fetched.
  if (accepted && !verified && !kidKnown && Fetchable(out.issuer)) {
    // A token without a key id also gets here when it fails, as kidKnown then stays false. If the
    // interval has not passed, nothing is fetched and the second try uses the keys as they stand.
    RefetchLimited(out.issuer);
    verified = VerifyWithKeys(out.issuer, kid, signedPart, *signature, kidKnown);
  }
  if (!accepted) return {std::nullopt, "issuer \"" + out.issuer + "\" is not accepted"};
  if (!verified) return {std::nullopt, "signature does not verify under any configured key"};

  bool audienceOk = false;
  if (auto it = claims.find("aud"); it != claims.end()) {
    if (it->is_string()) audienceOk = it->get<std::string>() == audience;
    if (it->is_array()) {
      // One matching entry is enough; entries that are not strings are passed over.
      for (const auto& a : *it) audienceOk = audienceOk || (a.is_string() && a.get<std::string>() == audience);
    }
  }
  if (!audienceOk) return {std::nullopt, "audience does not match"};
  auto exp = NumericDate(claims, "exp");
  if (!exp) return {std::nullopt, "no expiry"};
  // With an expiry of 1000 and a leeway of 60, the token is good up to 1059 and refused from 1060
  // on.
  if (*exp + leewaySeconds <= nowSeconds) return {std::nullopt, "expired"};
  // Optional, unlike the expiry. With a value of 1000 and a leeway of 60, the token is accepted
  // from 940 on.
  if (auto nbf = NumericDate(claims, "nbf"); nbf && *nbf > nowSeconds + leewaySeconds) {
    return {std::nullopt, "not valid yet"};
  }
  if (auto iat = NumericDate(claims, "iat"); iat && *iat > nowSeconds + leewaySeconds) {
    return {std::nullopt, "issued in the future"};
  }
  out.subject = TextClaim(claims, "sub");
  if (out.subject.empty()) return {std::nullopt, "no subject"};
  out.email = TextClaim(claims, "email");
  out.name = TextClaim(claims, "name");
  out.picture = TextClaim(claims, "picture");
  // The token's own expiry, without the leeway.
  out.expiresAt = *exp;
  return {std::move(out), {}};
}

}  // namespace pqserver
