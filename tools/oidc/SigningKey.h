// The development identity provider's signing key: one RSA key of 2048 bits, made on the first
// start and kept as PEM in the provider's data directory (readable by its owner only), so that
// tokens signed before a restart still verify after it. Signs RS256 and publishes its public
// half as a JSON Web Key. Immutable once loaded; safe to use from several threads.
#pragma once

#include <openssl/types.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Base64Url.h"

namespace pqoidc {

using pq::protocol::Base64Url;
// `count` bytes from the system's random source, as Base64url; empty when none could be had.
std::string RandomToken(std::size_t count);
// SHA-256 of `bytes`, raw.
std::string Sha256(std::string_view bytes);

class SigningKey {
 public:
  // The key of `dataDir` (file "signing-key.pem"), made there when it is missing. nullopt with
  // `error` when it can be neither read nor made.
  static std::optional<SigningKey> LoadOrCreate(const std::filesystem::path& dataDir, std::string& error);
  static std::filesystem::path FileIn(const std::filesystem::path& dataDir) { return dataDir / "signing-key.pem"; }

  // The key's id: derived from the public key, so it changes only with the key.
  const std::string& Kid() const { return kid; }
  // {"kty":"RSA","kid":..,"alg":"RS256","use":"sig","n":..,"e":..}
  nlohmann::json PublicJwk() const;
  // A compact JWT of `claims`, with header {"alg":"RS256","typ":"JWT","kid":Kid()}.
  std::string SignJwt(const nlohmann::json& claims) const;

 private:
  std::shared_ptr<EVP_PKEY> key;
  std::string kid;
};

}  // namespace pqoidc
