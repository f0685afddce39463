// Builds the envelope every POST to the game server travels in: the JSON body is AES-encrypted
// under a key fresh for each request, that key's material is AES-encrypted under the fixed key
// and wrapped with the server's RSA public key, and an MD5 digest ties the encrypted body to
// the plain one. Failures (empty body, bad public key text, cipher errors) are nullopt; nothing
// throws. A SafetyManager keeps a copy of its settings and the parsed server key; copies share
// the key and may be used from several threads.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/CryptoSettings.h"
#include "net/ReqUserInfo.h"

namespace pq {

class SafetyManager {
 public:
  explicit SafetyManager(CryptoSettings settings = {});

  const CryptoSettings& Settings() const { return settings; }

  // The envelope for the plain JSON body `content` sent on behalf of user `uid` ("0" before
  // authentication). T is the current UTC time in seconds, R uniform in 0..999 from the
  // cryptographic generator. nullopt for an empty body or when any step fails.
  std::optional<ReqUserInfo> GetSafetyInfo(std::string_view content, std::string_view uid) const;
  // The same with T and R given, so that a test can repeat a request exactly (the RSA
  // padding stays random). nullopt also when `random` is outside 0..999.
  std::optional<ReqUserInfo> GetSafetyInfo(std::string_view content, std::string_view uid, std::int64_t unixSeconds,
                                           int random) const;

  // AES under the fixed key and IV of the settings (the "rcs" header is Encrypt_AES of the
  // package identifier).
  std::optional<std::string> Encrypt_AES(std::string_view str) const;
  std::optional<std::string> Decrypt_AES(std::string_view str) const;
  // Encrypt_AES with every "+" written as "%2B" ("/" and "=" stay); userId is not used.
  std::optional<std::string> EncryptProcess_AES(std::string_view str, std::string_view userId) const;

  // AES-128-CBC, PKCS#7 padding. The key is the bytes of `password` in a zero-filled 16-byte
  // buffer (cut after 16, zero-padded when shorter); `iv` must be exactly 16 bytes. The result
  // is padded standard Base64 of the ciphertext.
  static std::optional<std::string> AESEncrypt(std::string_view text, std::string_view password, std::string_view iv);
  // The inverse; nullopt for bad Base64, a ciphertext that is not whole blocks, or bad padding.
  static std::optional<std::string> AESDecrypt(std::string_view text, std::string_view password, std::string_view iv);
  // RSA PKCS#1 v1.5 encryption of one block under a Base64 DER public key (see RSA).
  static std::optional<std::string> RSAEncrypt(std::string_view content, std::string_view javaPublicKey);
  // MD5 as 32 lower-case hexadecimal digits; nullopt only if MD5 is unavailable.
  static std::optional<std::string> Md5Encrypt(std::string_view str);
  // n characters drawn uniformly from a fixed 60-character alphabet (letters and digits
  // without "l" and "O"), returned as bytes. nullopt when the random source fails.
  static std::optional<std::vector<std::uint8_t>> GetIv(int n);

  // The alphabet GetIv draws from.
  static constexpr std::string_view kIvAlphabet = "0123456789abcdefghijkmnopqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ";

 private:
  CryptoSettings settings;
  // The server's key, parsed once from settings.rsaPublicKey (empty when that text is bad).
  std::shared_ptr<EVP_PKEY> publicKey;
};

}  // namespace pq
