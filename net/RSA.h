// The envelope's public-key cipher: RSA with PKCS#1 v1.5 padding over a single block, keys as
// Base64 DER texts (SubjectPublicKeyInfo for public keys, PKCS#8 PrivateKeyInfo for private
// ones). Every operation reports failure (bad key text, bad Base64, data too long for one
// block, padding error) as nullopt; none throws. RSA holds no state; any instance will do.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pq {

// A freshly generated key pair, both halves as Base64 DER texts.
struct RSAKEY {
  std::string PublicKey;   // SubjectPublicKeyInfo
  std::string PrivateKey;  // PKCS#8 PrivateKeyInfo
};

struct PKeyDeleter {
  void operator()(EVP_PKEY* key) const;
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;

class RSA {
 public:
  // Parse a key after removing every CR, LF and space from the text. nullopt when the
  // Base64 or the DER is bad, when bytes follow the DER structure, or the key is not RSA.
  std::optional<PKeyPtr> GetPublicKeyParameter(std::string_view keyBase64) const;
  std::optional<PKeyPtr> GetPrivateKeyParameter(std::string_view keyBase64) const;

  // Encryption padding (block type 2): UTF-8 bytes of data in one block (at most the key size
  // less 11 bytes, 245 for 2048 bits); result is Base64 of the key-sized ciphertext.
  std::optional<std::string> EncryptByPublicKey(std::string_view data, std::string_view publicKey) const;
  // The same with a key parsed before (parsing costs more than the encryption itself).
  std::optional<std::string> EncryptByPublicKey(std::string_view data, EVP_PKEY* publicKey) const;
  // The inverse; data may contain CR, LF and spaces, which are ignored.
  std::optional<std::string> DecryptByPrivateKey(std::string_view data, std::string_view privateKey) const;

  // The same single-block operations with the key roles exchanged (block type 1 padding).
  std::optional<std::string> EncryptByPrivateKey(std::string_view data, std::string_view privateKey) const;
  std::optional<std::string> DecryptByPublicKey(std::string_view data, std::string_view publicKey) const;

  // A new 2048-bit key pair with public exponent 65537.
  std::optional<RSAKEY> GetKey() const;
};

}  // namespace pq
