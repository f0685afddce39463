/*
 * Loads or makes the provider's RSA key, then signs tokens and publishes the public half with it.
 * LoadOrCreate takes the key from ReadPem when the file exists, or else generates one and stores
 * it through WritePem; either way it derives the key id last. PublicJwk and SignJwt both use that
 * id, which lets a verifier match a token to its published key. RandomToken and Sha256 stand apart
 * from the key, though the id is also made with Sha256.
 */
#include "tools/oidc/SigningKey.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pqoidc {

namespace {

constexpr int kKeyBits = 2048;

// Takes over the caller's reference: the last copy frees the key, so copies of a SigningKey share
// one EVP_PKEY.
std::shared_ptr<EVP_PKEY> Share(EVP_PKEY* key) { return std::shared_ptr<EVP_PKEY>(key, &EVP_PKEY_free); }

// The number as big-endian bytes without leading zeros, the form a JWK wants for "n" and "e". An
// exponent of 65537 gives the bytes 01 00 01, which PublicJwk writes as "AQAB". Empty when the key
// lacks the parameter.
std::string Param(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return {};
  std::string out(std::size_t(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

std::shared_ptr<EVP_PKEY> ReadPem(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream text;
  text << in.rdbuf();
  std::string pem = text.str();
  // The BIO reads `pem` in place without copying, so `pem` must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  // A failed parse leaves entries in OpenSSL's per-thread error queue, where later calls could
  // mistake them for their own.
  ERR_clear_error();
  if (!key) return nullptr;
  // Owned before the checks below, so that turning down a key also frees it.
  auto shared = Share(key);
  if (!EVP_PKEY_is_a(key, "RSA") || EVP_PKEY_get_bits(key) < kKeyBits) return nullptr;
  return shared;
}

// Written aside with mode 0600 and renamed into place, so a half-written key is never read.
bool WritePem(EVP_PKEY* key, const std::filesystem::path& file, std::string& error) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    error = "cannot encode the signing key";
    return false;
  }
  // Points into the BIO's own buffer, so it is valid only while `bio` lives.
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  std::filesystem::path temp = file;
  // In the same directory as the target, because rename cannot cross file systems; the process id
  // keeps two processes off each other's file.
  temp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write " + temp.string() + ": " + std::strerror(errno);
    return false;
  }
  // The mode given to open counts only when the file is created, so fchmod also covers a leftover
  // one. fsync comes before the rename, so the final name does not appear ahead of its contents.
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, data, std::size_t(size)) == size && ::fsync(fd) == 0;
  // close stands first in the condition so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    error = "cannot write " + file.string() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
  }
  return ok;
}

}  // namespace

std::string RandomToken(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it continues
  // from `got` until the string is full.
  while (got < count) {
    ssize_t n = ::getrandom(bytes.data() + got, count - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    got += std::size_t(n);
  }
  return Base64Url(bytes);
}

std::string Sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

std::optional<SigningKey> SigningKey::LoadOrCreate(const std::filesystem::path& dataDir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  std::filesystem::path file = FileIn(dataDir);
  std::shared_ptr<EVP_PKEY> key;
  // An existing file that cannot be used is an error and is never replaced: a new key would leave
  // earlier tokens unverifiable.
  if (std::filesystem::exists(file, ec)) {
    key = ReadPem(file);
    if (!key) {
      error = file.string() + " is not an RSA private key of " + std::to_string(kKeyBits) + " bits or more";
      return std::nullopt;
    }
  } else {
    EVP_PKEY* made = EVP_RSA_gen(kKeyBits);
    if (!made) {
      error = "cannot make an RSA key";
      return std::nullopt;
    }
    key = Share(made);
    if (!WritePem(key.get(), file, error)) return std::nullopt;
  }
  SigningKey out;
  out.key = key;
  // The first 12 of the hash's 32 bytes, which Base64url turns into 16 characters.
  out.kid = Base64Url(Sha256(Param(key.get(), OSSL_PKEY_PARAM_RSA_N)).substr(0, 12));
  return out;
}

nlohmann::json SigningKey::PublicJwk() const {
  return {{"kty", "RSA"},
          {"kid", kid},
          {"alg", "RS256"},
          {"use", "sig"},
          {"n", Base64Url(Param(key.get(), OSSL_PKEY_PARAM_RSA_N))},
          {"e", Base64Url(Param(key.get(), OSSL_PKEY_PARAM_RSA_E))}};
}

std::string SigningKey::SignJwt(const nlohmann::json& claims) const {
  nlohmann::json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid}};
  // The signature covers these encoded characters, not the JSON, so the same string must be signed
  // and returned. dump throws on text that is not valid UTF-8.
  std::string signedPart = Base64Url(header.dump()) + "." + Base64Url(claims.dump());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(signedPart.data());
  // The first EVP_DigestSign has no output buffer and only reports the size needed, 256 bytes for
  // a 2048-bit key; the second one signs. Failure of either gives an empty string.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, data, signedPart.size()) != 1) {
    ERR_clear_error();
    return {};
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, data, signedPart.size()) !=
      1) {
    ERR_clear_error();
    return {};
  }
  signature.resize(size);
  return signedPart + "." + Base64Url(signature);
}

}  // namespace pqoidc
