/*
 * Takes a sealed request apart in layers. The Base64 text in reqTag is decrypted with RSA into a
 * second text that is used twice: its last 16 characters are the AES key for reqBody, and the
 * whole of it, decoded as Base64 and decrypted with the fixed key and IV, yields the key material.
 * The digest in reqID is then compared with one computed over the encrypted and the plain body.
 * The helpers report failure through an empty result, and Open gathers those into a single
 * verdict.
 */
#include "server/Envelope.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace pqserver {

namespace {

// AES-128 has 16-byte keys as well as 16-byte blocks, so this one constant checks key, IV and
// cipher lengths.
constexpr std::size_t kAesBlock = 16;
constexpr std::size_t kDigestChars = 32;
// Far above any real request; refusing larger fields before decoding bounds the work a
// hostile request can cause.
constexpr std::size_t kMaxTagChars = 4096;
// 8,388,608 characters, which decode to at most 6,291,456 bytes, so the int casts for OpenSSL
// lengths cannot overflow.
constexpr std::size_t kMaxBodyChars = 8u << 20;

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string EncodeBase64(const std::string& bytes) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte. For 5 bytes the buffer is
  // 4 * 2 + 1 = 9, and the returned 8 trims the NUL off.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

// Strict decode of padded standard Base64: the text must be exactly what encoding the result
// gives back, so there is one accepted form per byte string.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  // EVP_DecodeBlock by itself tolerates surrounding white space, so the alphabet is checked first.
  // This also refuses a "=" anywhere but in the last two places.
  for (std::size_t i = 0; i + pad < text.size(); ++i) {
    if (!IsBase64Char(text[i])) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" returns 3, and taking off the pad of 2
  // leaves the single byte "A".
  if (n < 0 || std::size_t(n) < pad) return std::nullopt;
  out.resize(std::size_t(n) - pad);
  // Catches stray bits in the last character: "QR==" also decodes to "A", but "A" encodes to
  // "QQ==", so it is refused.
  if (EncodeBase64(out) != text) return std::nullopt;
  return out;
}

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct PKeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

std::optional<std::string> AesCbcDecrypt(const std::string& cipher, std::string_view key, std::string_view iv) {
  // OpenSSL takes bare pointers here and reads 16 bytes from each, so a shorter view would be read
  // past its end.
  if (key.size() != kAesBlock || iv.size() != kAesBlock) return std::nullopt;
  if (cipher.empty() || cipher.size() % kAesBlock != 0) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  std::string out(cipher.size() + kAesBlock, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int part = 0, last = 0;
  // A null context stops the chain before it is used. The final call checks and strips the
  // padding, so one cipher block that is all padding gives an empty text, which is a success.
  bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), o, &part, reinterpret_cast<const unsigned char*>(cipher.data()),
                        int(cipher.size())) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), o + part, &last) == 1;
  if (!ok) return std::nullopt;
  out.resize(std::size_t(part + last));
  return out;
}

std::optional<std::string> RsaDecrypt(EVP_PKEY* key, const std::string& cipher) {
  std::unique_ptr<EVP_PKEY_CTX, PKeyCtxDeleter> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  // The plain text is never longer than the key's modulus (256 bytes for a 2048-bit key); the
  // decrypt call lowers outSize to the real length.
  std::string out(std::size_t(EVP_PKEY_get_size(key)), '\0');
  std::size_t outSize = out.size();
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx.get()) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outSize,
                             reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size()) > 0;
  if (!ok) return std::nullopt;
  out.resize(outSize);
  return out;
}

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // An empty result marks failure; Open notices it because the length is not 32.
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

bool ParseDecimal(std::string_view text, std::int64_t& value) {
  // Eighteen digits always fit in an int64, so the conversion cannot overflow. Signs and spaces
  // fail the digit check below.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "package#uid#T#R"; the uid sits between the first and the second-to-last "#", so a uid
// that itself holds "#" still reads back whole.
std::optional<KeyMaterial> ParseMaterial(std::string_view plain) {
  std::size_t first = plain.find('#');
  std::size_t last = plain.rfind('#');
  // Refuses text with no "#" or just one. Past this point last is at least 1, so last - 1 below
  // cannot wrap around.
  if (first == std::string_view::npos || last == first) return std::nullopt;
  // For "a#1#2#30#7", first is 1, last is 8 and middle is 5, giving package "a", uid "1#2", time
  // 30 and random 7. With only two "#", middle equals first and the text is refused.
  std::size_t middle = plain.rfind('#', last - 1);
  if (middle == first) return std::nullopt;
  KeyMaterial m;
  std::int64_t random = 0;
  if (!ParseDecimal(plain.substr(middle + 1, last - middle - 1), m.time)) return std::nullopt;
  if (!ParseDecimal(plain.substr(last + 1), random) || random > 999) return std::nullopt;
  m.random = int(random);
  m.packageIdentifier = std::string(plain.substr(0, first));
  m.uid = std::string(plain.substr(first + 1, middle - first - 1));
  return m;
}

// Stands in for K when the wrapped key does not decrypt, so the remaining steps run the same
// way whatever went wrong.
std::string DummyKeyText() {
  std::string bytes(48, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1) bytes.assign(48, '\x5a');
  return EncodeBase64(bytes);
}

}  // namespace

Envelope::Envelope(std::shared_ptr<EVP_PKEY> key, EnvelopeKeys keys)
    : privateKey(std::move(key)), keys(std::move(keys)) {}

std::optional<Envelope> Envelope::FromPrivateKeyPem(std::string_view pem, EnvelopeKeys keys) {
  if (keys.aesKey.size() != kAesBlock || keys.aesIv.size() != kAesBlock) return std::nullopt;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
  if (!bio) return std::nullopt;
  // A key file protected by a pass phrase is refused instead of prompting on the terminal.
  auto noPassphrase = [](char*, int, int, void*) -> int { return 0; };
  EVP_PKEY* raw = PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, noPassphrase, nullptr, nullptr, nullptr);
  // Ownership is taken before the type check, so a key that is not RSA is freed on the early
  // return. Copies of an Envelope share this one key.
  std::shared_ptr<EVP_PKEY> key(raw, &EVP_PKEY_free);
  ERR_clear_error();
  if (!raw || !EVP_PKEY_is_a(raw, "RSA")) return std::nullopt;
  return Envelope(std::move(key), std::move(keys));
}

std::optional<Envelope> Envelope::FromPrivateKeyFile(const std::filesystem::path& file, EnvelopeKeys keys) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::string pem = text.str();
  auto envelope = FromPrivateKeyPem(pem, std::move(keys));
  OPENSSL_cleanse(pem.data(), pem.size());
  return envelope;
}

std::optional<OpenedRequest> Envelope::Open(const SealedRequest& request) const {
  // Sizes are public; refusing on them early tells a client nothing it does not know.
  if (request.reqTag.empty() || request.reqTag.size() > kMaxTagChars || request.reqBody.empty() ||
      request.reqBody.size() > kMaxBodyChars || request.reqID.size() != kDigestChars) {
    return std::nullopt;
  }

  // Every step runs even after one has failed (with a stand-in key if the RSA block did not
  // decrypt), so neither the answer nor the time taken shows which check refused.
  bool ok = true;
  std::optional<std::string> wrappedKey;
  if (auto tag = DecodeBase64(request.reqTag)) wrappedKey = RsaDecrypt(privateKey.get(), *tag);
  // The length check also keeps the subtraction below from wrapping around.
  if (!wrappedKey || wrappedKey->size() < kAesBlock) {
    ok = false;
    wrappedKey = DummyKeyText();
  }

  std::string_view bodyKey = std::string_view(*wrappedKey).substr(wrappedKey->size() - kAesBlock);
  std::optional<std::string> body;
  if (auto cipher = DecodeBase64(request.reqBody)) body = AesCbcDecrypt(*cipher, bodyKey, keys.aesIv);
  if (!body) ok = false;

  // The digest covers reqBody in its Base64 form: "AAAA" with the plain body "{}" is digested as
  // "AAAA###{}".
  std::string signedText(request.reqBody);
  signedText += "###";
  if (body) signedText += *body;
  std::string digest = Md5Hex(signedText);
  // The size test comes first so that the comparison stays within the digest; reqID's length was
  // checked on entry.
  if (digest.size() != kDigestChars || CRYPTO_memcmp(digest.data(), request.reqID.data(), kDigestChars) != 0)
    ok = false;

  std::optional<KeyMaterial> material;
  if (auto keyCipher = DecodeBase64(*wrappedKey)) {
    if (auto plain = AesCbcDecrypt(*keyCipher, keys.aesKey, keys.aesIv)) material = ParseMaterial(*plain);
  }
  if (!material) ok = false;

  // OpenSSL's error queue belongs to the thread, so entries left by a refused request would
  // surface in later, unrelated calls on it.
  ERR_clear_error();
  // When ok is still true, both body and material hold values, which the dereferences below depend
  // on.
  if (!ok) return std::nullopt;
  return OpenedRequest{std::move(*body), std::move(*material)};
}

std::optional<std::string> Envelope::DecryptFixed(std::string_view text) const {
  if (text.size() > kMaxTagChars) return std::nullopt;
  auto cipher = DecodeBase64(text);
  // Uses the same key and IV as the key material in Open, but no digest is checked, so the caller
  // has to compare the result with what it expects.
  auto plain = cipher ? AesCbcDecrypt(*cipher, keys.aesKey, keys.aesIv) : std::nullopt;
  ERR_clear_error();
  return plain;
}

}  // namespace pqserver
