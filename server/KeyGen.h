// Generates the server's RSA key pair at set-up and writes it into the server's data
// directory: the private key as PEM (readable by the owner only), the public key as PEM and
// as one line of Base64 DER (SubjectPublicKeyInfo), the form the client configuration takes.
#pragma once

#include <filesystem>
#include <string>

namespace pqserver {

struct KeyFiles {
  std::filesystem::path privatePem;    // PKCS#8 "PRIVATE KEY"
  std::filesystem::path publicPem;     // "PUBLIC KEY"
  std::filesystem::path publicBase64;  // Base64 DER on one line, with a final newline
};

struct KeyGenResult {
  bool ok = false;
  std::string error;  // what went wrong, fit for the console, when !ok
  KeyFiles files;
};

class KeyGen {
 public:
  // Where the key files live inside a data directory.
  static KeyFiles FilesIn(const std::filesystem::path& dataDir);

  // Makes a 2048-bit pair with public exponent 65537 and writes the three files, creating the
  // directory if needed. Existing key files are kept (and reported as an error) unless
  // `overwrite` is set, so a running installation never loses its key by accident.
  static KeyGenResult Generate(const std::filesystem::path& dataDir, bool overwrite = false);
};

}  // namespace pqserver
