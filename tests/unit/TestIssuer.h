// A pretend issuer of identity tokens for the tests: an RSA key of its own, its key set
// (JWKS) for the server's settings, and RS256-signed tokens of any claims.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/unit/ServerTestClient.h"

namespace pqtest {

// A signing key of a pretend issuer.
class TestIssuer {
 public:
  // Generates a fresh RSA key pair, so two issuers given the same kid still sign with different
  // keys.
  explicit TestIssuer(std::string kid) : kid(std::move(kid)) {
    EVP_PKEY* raw = EVP_RSA_gen(2048);
    key.reset(raw);
  }

  // Only the public modulus and exponent go in, as base64url of their big-endian bytes: an
  // exponent of 65537 is the bytes 01 00 01 and becomes "AQAB".
  std::string Jwks() const {
    return nlohmann::json{{"keys", nlohmann::json::array({{{"kty", "RSA"},
                                                           {"kid", kid},
                                                           {"alg", "RS256"},
                                                           {"use", "sig"},
                                                           {"n", Base64Url(Param(OSSL_PKEY_PARAM_RSA_N))},
                                                           {"e", Base64Url(Param(OSSL_PKEY_PARAM_RSA_E))}}})}}
        .dump();
  }

  std::string PublicPem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is
    // freed on return.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, std::size_t(size));
  }

  // A header passed in replaces the default one entirely, kid included; the signature stays RSA
  // with SHA-256 whatever alg it names. The claims are signed as given, with nothing added.
  std::string Sign(const nlohmann::json& claims, nlohmann::json header = nullptr) const {
    if (header.is_null()) header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid}};
    std::string signedPart = Base64Url(header.dump()) + "." + Base64Url(claims.dump());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::size_t size = 0;
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get());
    // With no output buffer this call only reports the largest signature size; the second call
    // signs and sets the real length, to which the string is then cut.
    EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(signedPart.data()),
                   signedPart.size());
    std::string signature(size, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
    signature.resize(size);
    return signedPart + "." + Base64Url(signature);
  }

  const std::string kid;

 private:
  // The null bn makes OpenSSL allocate the number, which is why it is freed here. BN_num_bytes
  // gives the shortest length, so the result has no leading zero bytes.
  std::string Param(const char* name) const {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key.get(), name, &bn);
    std::string out(std::size_t(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
  }

  struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  std::unique_ptr<EVP_PKEY, Free> key;
};

}  // namespace pqtest
