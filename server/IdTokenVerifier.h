// Verifies the identity token a Google sign-in hands to the client (a JWT signed with RS256)
// against the issuer keys in the settings: the signature under a configured key, "iss" among
// the configured issuers, "aud" equal to the game's client id, "exp" not passed (and "nbf",
// "iat" not in the future), beyond a small clock leeway. Keys come from a JWKS file, PEM texts
// and, when the settings ask for it, from each issuer's discovery document: fetched at creation
// and again, at most once a refetch interval per issuer, when a token names a key id the
// verifier does not know (the issuer has rolled its keys). A key fetched from an issuer
// verifies only that issuer's tokens.
//
// Thread safety: Verify may be called from several threads at once; a refetch blocks the
// callers that wait for it (bounded by the fetch time-out), never the others.
#pragma once

#include <openssl/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/Config.h"

namespace pqserver {

struct IdTokenClaims {
  std::string issuer;
  std::string subject;  // the account's stable id at the issuer
  std::string email;
  std::string name;
  std::string picture;
  std::int64_t expiresAt = 0;
};

struct IdTokenCheck {
  std::optional<IdTokenClaims> claims;
  std::string error;  // why the token was refused, for the server log only
};

class IdTokenVerifier {
 public:
  // Reads the keys named by the settings (JWKS file and PEM texts) and fetches the issuers'
  // when asked to; an issuer that cannot be reached now is only logged, and asked again at the
  // first token of it. With no issuer configured the verifier is created disabled. nullptr
  // with `error` when a configured key is unusable.
  static std::unique_ptr<IdTokenVerifier> Create(const GoogleSignInConfig& config, std::string& error);

  bool Enabled() const { return !issuers.empty(); }
  std::size_t KeyCount() const;

  IdTokenCheck Verify(std::string_view token, std::int64_t nowSeconds) const;

  // The keys of a JWKS document ({"keys": [...]}) that can sign RS256; false with `error` when
  // the document is not a key set or one of its RSA keys is unusable (`where` names it).
  struct Key {
    std::string kid;     // empty for a PEM key given without an id
    std::string issuer;  // the issuer it was fetched from; empty: a key of the settings
    std::shared_ptr<EVP_PKEY> key;
  };
  static bool ReadJwks(const std::string& text, const std::string& where, std::vector<Key>& out, std::string& error);

 private:
  IdTokenVerifier() = default;
  // Whether the keys of `issuer` are fetched at all: the setting, and an address we may ask.
  bool Fetchable(const std::string& issuer) const;
  // Fetches the keys of `issuer` and puts them in place of the ones fetched from it before;
  // false (keeping those) when the issuer cannot be reached or answers nonsense.
  bool FetchKeys(const std::string& issuer, std::string& error) const;
  // FetchKeys unless the last try for `issuer` was less than the refetch interval ago.
  void RefetchLimited(const std::string& issuer) const;
  bool VerifyWithKeys(const std::string& issuer, const std::string& kid, std::string_view signedPart,
                      const std::string& signature, bool& kidKnown) const;

  std::vector<std::string> issuers;
  std::string audience;
  int leewaySeconds = 60;
  bool keysFromIssuers = false;
  std::chrono::seconds refetchInterval{60};
  long fetchTimeoutSeconds = 5;

  mutable std::shared_mutex keysMutex;  // guards keys
  mutable std::vector<Key> keys;
  mutable std::mutex fetchMutex;  // one fetch at a time; guards lastFetch
  mutable std::map<std::string, std::chrono::steady_clock::time_point> lastFetch;
};

}  // namespace pqserver
