#include "server/IdTokenVerifier.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pqserver {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxTokenChars = 16 * 1024;
constexpr int kMinKeyBits = 2048;

// Unpadded Base64url, strictly: only the URL alphabet and no impossible lengths.
std::optional<std::string> DecodeBase64Url(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '-')
      v = 62;
    else if (c == '_')
      v = 63;
    else
      return std::nullopt;
    bits = (bits << 6) | unsigned(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xff);
    }
  }
  return out;
}

std::shared_ptr<EVP_PKEY> Share(EVP_PKEY* key) { return std::shared_ptr<EVP_PKEY>(key, &EVP_PKEY_free); }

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
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
  if (!bio) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  return key ? Share(key) : nullptr;
}

bool UsableRsa(const std::shared_ptr<EVP_PKEY>& key) {
  return key && EVP_PKEY_is_a(key.get(), "RSA") && EVP_PKEY_get_bits(key.get()) >= kMinKeyBits;
}

bool VerifyRs256(EVP_PKEY* key, std::string_view signedPart, const std::string& signature) {
  if (signature.size() != std::size_t(EVP_PKEY_get_size(key))) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
  ERR_clear_error();
  return ok;
}

std::optional<std::int64_t> NumericDate(const json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (!(d > -1e15 && d < 1e15)) return std::nullopt;
    return std::int64_t(d);
  }
  return it->get<std::int64_t>();
}

std::string TextClaim(const json& claims, const char* name) {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<IdTokenVerifier> IdTokenVerifier::Create(const GoogleSignInConfig& config, std::string& error) {
  IdTokenVerifier v;
  v.issuers = config.issuers;
  v.audience = config.audience;
  v.leewaySeconds = config.leewaySeconds;
  if (!config.jwksFile.empty()) {
    std::ifstream in(config.jwksFile, std::ios::binary);
    if (!in) {
      error = "cannot read the sign-in keys " + config.jwksFile.string();
      return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("keys") || !doc["keys"].is_array()) {
      error = config.jwksFile.string() + " is not a key set ({\"keys\": [...]})";
      return std::nullopt;
    }
    for (const auto& k : doc["keys"]) {
      if (!k.is_object() || TextClaim(k, "kty") != "RSA") continue;  // other key kinds cannot sign RS256
      std::string alg = TextClaim(k, "alg");
      if (!alg.empty() && alg != "RS256") continue;
      auto n = DecodeBase64Url(TextClaim(k, "n"));
      auto e = DecodeBase64Url(TextClaim(k, "e"));
      auto key = n && e && !n->empty() && !e->empty() ? KeyFromModulus(*n, *e) : nullptr;
      ERR_clear_error();
      if (!UsableRsa(key)) {
        error = config.jwksFile.string() + ": key \"" + TextClaim(k, "kid") + "\" is not a usable RSA key of " +
                std::to_string(kMinKeyBits) + " bits or more";
        return std::nullopt;
      }
      v.keys.push_back({TextClaim(k, "kid"), key});
    }
  }
  for (const auto& [kid, pem] : config.pemKeys) {
    auto key = KeyFromPem(pem);
    ERR_clear_error();
    if (!UsableRsa(key)) {
      error =
          "sign-in key \"" + kid + "\" is not a PEM RSA public key of " + std::to_string(kMinKeyBits) + " bits or more";
      return std::nullopt;
    }
    v.keys.push_back({kid, key});
  }
  if (v.Enabled() && v.keys.empty()) {
    error = "sign-in issuers are configured but no key to check their tokens";
    return std::nullopt;
  }
  return v;
}

IdTokenCheck IdTokenVerifier::Verify(std::string_view token, std::int64_t nowSeconds) const {
  if (!Enabled()) return {std::nullopt, "no issuer configured"};
  if (token.empty() || token.size() > kMaxTokenChars) return {std::nullopt, "missing or oversized token"};
  std::size_t dot1 = token.find('.');
  std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
    return {std::nullopt, "not a JWT"};
  }
  auto headerText = DecodeBase64Url(token.substr(0, dot1));
  auto payloadText = DecodeBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1));
  auto signature = DecodeBase64Url(token.substr(dot2 + 1));
  if (!headerText || !payloadText || !signature) return {std::nullopt, "bad Base64url"};
  json header = json::parse(*headerText, nullptr, false);
  json claims = json::parse(*payloadText, nullptr, false);
  if (!header.is_object() || !claims.is_object()) return {std::nullopt, "header or claims are not JSON objects"};

  // Only RS256: "none", HMAC with a public key as secret and the like are refused outright.
  if (TextClaim(header, "alg") != "RS256") return {std::nullopt, "algorithm is not RS256"};
  std::string kid = TextClaim(header, "kid");
  std::string_view signedPart = token.substr(0, dot2);
  bool verified = false;
  for (const Key& k : keys) {
    if (!kid.empty() && !k.kid.empty() && k.kid != kid) continue;
    if (VerifyRs256(k.key.get(), signedPart, *signature)) {
      verified = true;
      break;
    }
  }
  if (!verified) return {std::nullopt, "signature does not verify under any configured key"};

  IdTokenClaims out;
  out.issuer = TextClaim(claims, "iss");
  if (std::find(issuers.begin(), issuers.end(), out.issuer) == issuers.end()) {
    return {std::nullopt, "issuer \"" + out.issuer + "\" is not accepted"};
  }
  bool audienceOk = false;
  if (auto it = claims.find("aud"); it != claims.end()) {
    if (it->is_string()) audienceOk = it->get<std::string>() == audience;
    if (it->is_array()) {
      for (const auto& a : *it) audienceOk = audienceOk || (a.is_string() && a.get<std::string>() == audience);
    }
  }
  if (!audienceOk) return {std::nullopt, "audience does not match"};
  auto exp = NumericDate(claims, "exp");
  if (!exp) return {std::nullopt, "no expiry"};
  if (*exp + leewaySeconds <= nowSeconds) return {std::nullopt, "expired"};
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
  out.expiresAt = *exp;
  return {std::move(out), {}};
}

}  // namespace pqserver
