// Build settings of the request envelope: who we are (package identifier), the fixed AES key
// and IV shared with the server, and the server's RSA public key. Plain data, copied freely.
#pragma once

#include <string>

namespace pq {

struct CryptoSettings {
  // The application's package identifier; it is written into every request's key material
  // and, encrypted, into the "rcs" header of the identity requests.
  std::string packageIdentifier = "com.pebblequest.game";
  // Fixed AES-128 key and IV, 16 ASCII characters each; the server holds the same pair.
  std::string aesKey = "7b19d0ea25c6f483";
  std::string aesIv = "Mx-Nine-Lamp-Key";
  // The server's RSA public key: Base64 of a DER SubjectPublicKeyInfo, as written by the
  // server's keygen. Empty until the client configuration supplies it; no envelope can be
  // built without it.
  std::string rsaPublicKey;
};

}  // namespace pq
