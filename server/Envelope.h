// Opens the envelope a client POST arrives in: unwraps the per-request key material with the
// server's RSA private key, decrypts the body with the key taken from it, and checks the digest
// that binds the encrypted body to the plain one. Any fault yields the same empty result, so a
// client learns nothing about which step refused it. An Envelope is immutable after creation;
// Open may run on several threads at once.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pqserver {

// The fixed AES key and IV shared with every client (16 ASCII characters each).
struct EnvelopeKeys {
  std::string aesKey = "7b19d0ea25c6f483";
  std::string aesIv = "Mx-Nine-Lamp-Key";
};

// What one POST carries, as received: headers "reqTag" and "reqID", and the form field
// "reqBody" after form decoding.
struct SealedRequest {
  std::string_view reqTag;
  std::string_view reqID;
  std::string_view reqBody;
};

// The key material the client wrapped: package identifier, uid, UTC seconds and a number in
// 0..999. The caller decides whether the package and the time are acceptable.
struct KeyMaterial {
  std::string packageIdentifier;
  std::string uid;
  std::int64_t time = 0;
  int random = 0;
};

struct OpenedRequest {
  std::string body;  // the plain JSON body text, byte for byte as the client digested it
  KeyMaterial material;
};

class Envelope {
 public:
  // nullopt when the PEM does not hold an RSA private key or the AES key/IV are not 16 bytes.
  static std::optional<Envelope> FromPrivateKeyPem(std::string_view pem, EnvelopeKeys keys = {});
  static std::optional<Envelope> FromPrivateKeyFile(const std::filesystem::path& file, EnvelopeKeys keys = {});

  // The plain body and key material, or nullopt for every kind of fault alike: missing or
  // malformed fields, a key that does not match, bad padding, a digest that differs.
  std::optional<OpenedRequest> Open(const SealedRequest& request) const;

  // Decrypts a text made with the fixed key and IV, such as the "rcs" header of the identity
  // requests (the client's package identifier). nullopt when it does not decrypt.
  std::optional<std::string> DecryptFixed(std::string_view text) const;

 private:
  Envelope(std::shared_ptr<EVP_PKEY> key, EnvelopeKeys keys);

  std::shared_ptr<EVP_PKEY> privateKey;
  EnvelopeKeys keys;
};

}  // namespace pqserver
