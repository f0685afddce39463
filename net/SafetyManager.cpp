/*
 * Builds request envelopes out of AES, RSA, MD5 and random helpers. The constructor parses the
 * server key once, and the const methods then only read it and the settings. The short
 * GetSafetyInfo draws the time and random number and hands them to the long one, where each step
 * feeds the next: key material, its encrypted text, the body key cut from that text, the body, the
 * RSA tag and the digest. The first step to fail ends the call with nullopt, so no partly filled
 * envelope gets out.
 */
#include "net/SafetyManager.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <climits>
#include <memory>

#include "net/Base64.h"
#include "net/RSA.h"

namespace pq {

namespace {

// The AES block size, and equally the length of an AES-128 key and of the CBC initialisation
// vector; the code uses it for all three.
constexpr std::size_t kBlock = 16;

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

std::array<unsigned char, kBlock> KeyFromPassword(std::string_view password) {
  std::array<unsigned char, kBlock> key{};
  for (std::size_t i = 0; i < password.size() && i < kBlock; ++i) key[i] = static_cast<unsigned char>(password[i]);
  return key;
}

// One AES-128-CBC pass with PKCS#7 padding, encrypting or decrypting.
std::optional<std::string> AesCbc(bool encrypt, const unsigned char* in, std::size_t inSize, std::string_view password,
                                  std::string_view iv) {
  // OpenSSL takes and returns lengths as int. Keeping one block below INT_MAX means that neither
  // the cast of inSize nor the sum part + last can overflow.
  if (iv.size() != kBlock || inSize > std::size_t(INT_MAX) - kBlock) return std::nullopt;
  auto key = KeyFromPassword(password);
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  // Padding adds 1 to 16 bytes, so one spare block is enough: 5 bytes in give 16 out, and 16 in
  // give 32. The text is cut to the true length at the end.
  std::string out(inSize + kBlock, '\0');
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  int part = 0, last = 0;
  bool ok = ctx &&
            EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(),
                              reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1 &&
            EVP_CipherUpdate(ctx.get(), outBytes, &part, in, int(inSize)) == 1 &&
            EVP_CipherFinal_ex(ctx.get(), outBytes + part, &last) == 1;
  // Wipes the local key copy before the result is looked at, so the failing path is covered too.
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    ERR_clear_error();
    return std::nullopt;
  }
  out.resize(std::size_t(part + last));
  return out;
}

// R of the key material: uniform in 0..999 by rejecting the top of the 16-bit range.
std::optional<int> RandomBelowThousand() {
  for (;;) {
    unsigned char b[2];
    if (RAND_bytes(b, 2) != 1) return std::nullopt;
    unsigned v = (unsigned(b[0]) << 8) | b[1];
    // 65000 is 65 times 1000, so each remainder comes from exactly 65 values. Without the test, 0
    // to 535 would come up 66 times in 65536. A draw of 64999 gives 999, while 65000 is drawn
    // again.
    if (v < 65000) return int(v % 1000);
  }
}

}  // namespace

// The parameter hides the member and has been moved from by the time the body runs, hence
// this->settings. When the key text is bad, publicKey stays empty and GetSafetyInfo fails at its
// RSA step.
SafetyManager::SafetyManager(CryptoSettings settings) : settings(std::move(settings)) {
  if (auto key = RSA().GetPublicKeyParameter(this->settings.rsaPublicKey))
    publicKey = std::shared_ptr<EVP_PKEY>(key->release(), EVP_PKEY_free);
}

std::optional<ReqUserInfo> SafetyManager::GetSafetyInfo(std::string_view content, std::string_view uid) const {
  auto random = RandomBelowThousand();
  if (!random) return std::nullopt;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return GetSafetyInfo(content, uid, now.count(), *random);
}

std::optional<ReqUserInfo> SafetyManager::GetSafetyInfo(std::string_view content, std::string_view uid,
                                                        std::int64_t unixSeconds, int random) const {
  if (content.empty() || random < 0 || random > 999) return std::nullopt;

  // With package "pkg", uid "42", time 1700000000 and random 7 this is "pkg#42#1700000000#7": 19
  // bytes, which encrypt to 32 and give 44 Base64 characters, the last 16 of them forming the body
  // key.
  std::string material = settings.packageIdentifier;
  material += '#';
  material += uid;
  material += '#';
  material += std::to_string(unixSeconds);
  material += '#';
  material += std::to_string(random);
  auto wrappedKey = AESEncrypt(material, settings.aesKey, settings.aesIv);
  // The size test keeps the subtraction below from wrapping round.
  if (!wrappedKey || wrappedKey->size() < kBlock) return std::nullopt;

  // The body key is the last 16 characters of K's Base64 text, "=" padding included.
  std::string_view bodyKey = std::string_view(*wrappedKey).substr(wrappedKey->size() - kBlock);
  auto body = AESEncrypt(content, bodyKey, settings.aesIv);
  if (!body) return std::nullopt;

  // The RSA block carries the Base64 text itself, so whoever unwraps it finds the body key at its
  // end. The text must fit one block: under a 2048-bit key that allows 244 characters, so at most
  // 175 bytes of material, and a longer uid makes the call fail.
  auto tag = RSA().EncryptByPublicKey(*wrappedKey, publicKey.get());
  if (!tag) return std::nullopt;

  // A copy, since the body itself is moved into the envelope below. The digest covers the Base64
  // text of the body, not its raw cipher bytes.
  std::string signedText = *body;
  signedText += "###";
  signedText += content;
  auto digest = Md5Encrypt(signedText);
  if (!digest) return std::nullopt;

  ReqUserInfo info;
  info.content = std::move(*body);
  info.reqTag = std::move(*tag);
  info.reqID = std::move(*digest);
  return info;
}

std::optional<std::string> SafetyManager::Encrypt_AES(std::string_view str) const {
  return AESEncrypt(str, settings.aesKey, settings.aesIv);
}

std::optional<std::string> SafetyManager::Decrypt_AES(std::string_view str) const {
  return AESDecrypt(str, settings.aesKey, settings.aesIv);
}

std::optional<std::string> SafetyManager::EncryptProcess_AES(std::string_view str, std::string_view) const {
  auto cipher = Encrypt_AES(str);
  if (!cipher) return std::nullopt;
  std::string out;
  // Each escaped plus adds two characters, so this leaves room for eight; more only make the
  // string grow.
  out.reserve(cipher->size() + 16);
  for (char c : *cipher) {
    if (c == '+')
      out += "%2B";
    else
      out += c;
  }
  return out;
}

std::optional<std::string> SafetyManager::AESEncrypt(std::string_view text, std::string_view password,
                                                     std::string_view iv) {
  auto cipher = AesCbc(true, reinterpret_cast<const unsigned char*>(text.data()), text.size(), password, iv);
  if (!cipher) return std::nullopt;
  return Base64::Encode(*cipher);
}

std::optional<std::string> SafetyManager::AESDecrypt(std::string_view text, std::string_view password,
                                                     std::string_view iv) {
  auto cipher = Base64::Decode(text);
  // Padding is added even to an empty text, which encrypts to 16 bytes, so an empty ciphertext
  // cannot be a valid one.
  if (!cipher || cipher->empty() || cipher->size() % kBlock != 0) return std::nullopt;
  return AesCbc(false, cipher->data(), cipher->size(), password, iv);
}

// Parses the key text on each call, unlike GetSafetyInfo, which reuses the key parsed in the
// constructor.
std::optional<std::string> SafetyManager::RSAEncrypt(std::string_view content, std::string_view javaPublicKey) {
  return RSA().EncryptByPublicKey(content, javaPublicKey);
}

std::optional<std::string> SafetyManager::Md5Encrypt(std::string_view str) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(str.data(), str.size(), digest, &size, EVP_md5(), nullptr) != 1) {
    ERR_clear_error();
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0x9F is written as "9f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> SafetyManager::GetIv(int n) {
  std::vector<std::uint8_t> out;
  // Zero or a negative count gives an empty list, not nullopt, which is kept for a failing random
  // source.
  if (n <= 0) return out;
  out.reserve(std::size_t(n));
  // 240 is the largest multiple of 60 below 256; higher bytes are drawn again so that every
  // character is equally likely.
  while (out.size() < std::size_t(n)) {
    unsigned char b = 0;
    if (RAND_bytes(&b, 1) != 1) return std::nullopt;
    // 239 gives index 59, the last letter. Both 240 and 60 follow from the alphabet's length and
    // must change with it.
    if (b < 240) out.push_back(std::uint8_t(kIvAlphabet[b % 60]));
  }
  return out;
}

}  // namespace pq
