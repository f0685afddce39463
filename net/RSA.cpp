/*
 * Turns Base64 DER key texts into OpenSSL keys and runs single RSA blocks under them. In the four
 * block operations the key text is cleaned, decoded and parsed, and RunBlock then works on raw
 * bytes; Base64 is added after the encrypting calls and removed before the decrypting ones. GetKey
 * goes the other way, from a new key to two texts in the forms the parsers here read. Nothing is
 * kept between calls.
 */
#include "net/RSA.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <vector>

#include "net/Base64.h"

namespace pq {

// Keys are reference counted: this drops the one reference the pointer owns.
void PKeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

namespace {

struct CtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxDeleter>;

// Key texts and ciphertexts may arrive wrapped over lines; only these three characters are
// dropped, anything else foreign still fails the Base64 decode.
std::string WithoutBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != ' ') out += c;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> DecodeCleaned(std::string_view text) {
  return Base64::Decode(WithoutBreaks(text));
}

// The steps shared by the four single-block operations; which one runs is chosen by the
// init/run pair passed in.
using InitFn = int (*)(EVP_PKEY_CTX*);
using RunFn = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);

// The callers check key for null first. Init has to come before the padding call, which needs an
// operation already chosen on the context; a null context stops the chain before either runs.
std::optional<std::string> RunBlock(EVP_PKEY* key, InitFn init, RunFn run, const std::uint8_t* in, std::size_t inSize) {
  CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  std::vector<std::uint8_t> out(std::size_t(EVP_PKEY_get_size(key)));
  // Goes in as the room in the buffer and comes back as the bytes written. With a 2048-bit key the
  // buffer has 256 bytes, but decrypting "hello" sets this to 5 and the result is cut to that.
  std::size_t outSize = out.size();
  if (!ctx || init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      run(ctx.get(), out.data(), &outSize, in, inSize) <= 0) {
    ERR_clear_error();  // a refused block leaves no stale errors for the next OpenSSL caller
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(out.data()), outSize);
}

const std::uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

std::optional<PKeyPtr> RSA::GetPublicKeyParameter(std::string_view keyBase64) const {
  auto der = DecodeCleaned(keyBase64);
  if (!der || der->empty()) return std::nullopt;
  // The parser moves p past what it has read, so a separate pointer is needed for the comparison
  // below. If one byte follows a 294-byte key, p stops at 294 of 295 and the text is refused.
  const unsigned char* p = der->data();
  PKeyPtr key(d2i_PUBKEY(nullptr, &p, long(der->size())));
  if (!key || p != der->data() + der->size() || !EVP_PKEY_is_a(key.get(), "RSA")) {
    ERR_clear_error();
    return std::nullopt;
  }
  return key;
}

std::optional<PKeyPtr> RSA::GetPrivateKeyParameter(std::string_view keyBase64) const {
  auto der = DecodeCleaned(keyBase64);
  if (!der || der->empty()) return std::nullopt;
  const unsigned char* p = der->data();
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der->size()));
  bool whole = (p == der->data() + der->size());
  // info holds its own copy of the key bytes, so the decoded buffer can be wiped before the key is
  // built, whether or not parsing worked.
  OPENSSL_cleanse(der->data(), der->size());
  // The new key does not take over info, which is therefore freed on both paths; freeing null does
  // nothing.
  PKeyPtr key(info && whole ? EVP_PKCS82PKEY(info) : nullptr);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) {
    ERR_clear_error();
    return std::nullopt;
  }
  return key;
}

std::optional<std::string> RSA::EncryptByPublicKey(std::string_view data, std::string_view publicKey) const {
  auto key = GetPublicKeyParameter(publicKey);
  if (!key) return std::nullopt;
  return EncryptByPublicKey(data, key->get());
}

// Null is an ordinary input here: SafetyManager passes it when its key text could not be parsed.
std::optional<std::string> RSA::EncryptByPublicKey(std::string_view data, EVP_PKEY* publicKey) const {
  if (!publicKey) return std::nullopt;
  auto cipher = RunBlock(publicKey, EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, Bytes(data), data.size());
  if (!cipher) return std::nullopt;
  // For a 2048-bit key the 256 cipher bytes become 344 Base64 characters.
  return Base64::Encode(*cipher);
}

std::optional<std::string> RSA::DecryptByPrivateKey(std::string_view data, std::string_view privateKey) const {
  auto key = GetPrivateKeyParameter(privateKey);
  auto cipher = DecodeCleaned(data);
  if (!key || !cipher) return std::nullopt;
  return RunBlock(key->get(), EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, cipher->data(), cipher->size());
}

std::optional<std::string> RSA::EncryptByPrivateKey(std::string_view data, std::string_view privateKey) const {
  auto key = GetPrivateKeyParameter(privateKey);
  if (!key) return std::nullopt;
  // Signing without a digest applies the block type 1 padding to the bytes as they are.
  auto cipher = RunBlock(key->get(), EVP_PKEY_sign_init, EVP_PKEY_sign, Bytes(data), data.size());
  if (!cipher) return std::nullopt;
  return Base64::Encode(*cipher);
}

std::optional<std::string> RSA::DecryptByPublicKey(std::string_view data, std::string_view publicKey) const {
  auto key = GetPublicKeyParameter(publicKey);
  auto cipher = DecodeCleaned(data);
  if (!key || !cipher) return std::nullopt;
  // Recovers what EncryptByPrivateKey put in: with no digest set on either side, the bytes left
  // after the padding is removed are the data itself.
  return RunBlock(key->get(), EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover, cipher->data(), cipher->size());
}

std::optional<RSAKEY> RSA::GetKey() const {
  CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0) return std::nullopt;
  if (EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) <= 0) return std::nullopt;
  BIGNUM* e = BN_new();
  // The context takes a copy of e, so e is freed straight after, on success and failure alike.
  bool eSet = e && BN_set_word(e, 65537) && EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e) > 0;
  BN_free(e);
  if (!eSet) return std::nullopt;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &raw) <= 0) return std::nullopt;
  PKeyPtr key(raw);

  RSAKEY out;
  // A null pointer makes the encoder allocate the buffer itself, which then has to be released
  // here with OpenSSL's own free.
  unsigned char* der = nullptr;
  int size = i2d_PUBKEY(key.get(), &der);
  if (size <= 0) return std::nullopt;
  out.PublicKey = Base64::Encode(der, std::size_t(size));
  OPENSSL_free(der);

  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.get());
  if (!info) return std::nullopt;
  // Set back to null because the first buffer is gone; otherwise the encoder would write into
  // freed memory.
  der = nullptr;
  size = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (size <= 0) return std::nullopt;
  out.PrivateKey = Base64::Encode(der, std::size_t(size));
  // This buffer held the private key, so it is wiped as well as freed.
  OPENSSL_clear_free(der, std::size_t(size));
  return out;
}

}  // namespace pq
