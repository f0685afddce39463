/*
 * Makes session tokens, hashes them for storage and checks their shape. New and Hash both report
 * an OpenSSL failure through their result, nullopt or an empty string, so callers must test for it
 * before using the value.
 */
#include "server/SessionTokens.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "protocol/Base64Url.h"

namespace pqserver {

std::optional<std::string> SessionTokens::New() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters, which is kLength.
  return pq::protocol::Base64Url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string SessionTokens::Hash(std::string_view token) {
  // The digest is looked up once and each thread keeps its context: both are costly to make
  // and every request with a session hashes its token.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  struct Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
  };
  thread_local Context local;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!sha256 || !local.ctx || EVP_DigestInit_ex(local.ctx, sha256, nullptr) != 1 ||
      EVP_DigestUpdate(local.ctx, token.data(), token.size()) != 1 ||
      EVP_DigestFinal_ex(local.ctx, digest, &size) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(std::size_t(size) * 2, '\0');
  for (unsigned int i = 0; i < size; ++i) {
    // High half first, so byte 0xAF becomes "af" and a SHA-256 digest of 32 bytes becomes 64
    // characters.
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  return out;
}

// Looks at length and alphabet only; a true result does not mean the token was ever issued.
bool SessionTokens::WellFormed(std::string_view token) {
  if (token.size() != kLength) return false;
  for (char c : token) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace pqserver
