// Verifies the identity token a Google sign-in hands to the client (a JWT signed with RS256)
// against the issuer keys in the settings: the signature under a configured key, "iss" among
// the configured issuers, "aud" equal to the game's client id, "exp" not passed (and "nbf",
// "iat" not in the future), beyond a small clock leeway. An IdTokenVerifier is immutable after
// creation and may be used from several threads.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <optional>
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
  // Reads the keys named by the settings (JWKS file and PEM texts). With no issuer configured
  // the verifier is created disabled. nullopt with `error` when a configured key is unusable.
  static std::optional<IdTokenVerifier> Create(const GoogleSignInConfig& config, std::string& error);

  bool Enabled() const { return !issuers.empty(); }
  std::size_t KeyCount() const { return keys.size(); }

  IdTokenCheck Verify(std::string_view token, std::int64_t nowSeconds) const;

 private:
  struct Key {
    std::string kid;  // empty for a PEM key given without an id
    std::shared_ptr<EVP_PKEY> key;
  };

  std::vector<std::string> issuers;
  std::string audience;
  int leewaySeconds = 60;
  std::vector<Key> keys;
};

}  // namespace pqserver
