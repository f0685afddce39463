// Envelopes as the server opens them. The first byte picks how the rest is used:
//   0  three fields as received (reqTag, reqID, reqBody, split at new lines): none may open,
//      since no text can stand for a key wrapped with this run's RSA key;
//   1  key material text and body text, sealed the way a client seals them: when it opens,
//      the body and the material must come back as they went in;
//   2  package, uid, body and two numbers, sealed with well-formed key material: it must open
//      and give each part back exactly.
// The key is 1,024 bits, made once per run: the property does not depend on the key's size,
// and a smaller key keeps the executions per second up.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "server/Envelope.h"

namespace {

struct Keys {
  EVP_PKEY* key = nullptr;
  std::optional<pqserver::Envelope> envelope;
  pqserver::EnvelopeKeys fixed;
};

Keys& Run() {
  static Keys keys = [] {
    Keys k;
    k.key = EVP_RSA_gen(1024);
    pqfuzz::Check(k.key != nullptr, "an RSA key is made");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), k.key, nullptr, nullptr, 0, nullptr, nullptr);
    char* pem = nullptr;
    long size = BIO_get_mem_data(bio.get(), &pem);
    k.envelope = pqserver::Envelope::FromPrivateKeyPem(std::string_view(pem, std::size_t(size)));
    pqfuzz::Check(k.envelope.has_value(), "the envelope takes the key");
    return k;
  }();
  return keys;
}

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

std::string AesCbc(const std::string& plain, std::string_view key, std::string_view iv) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  std::string out(plain.size() + 16, '\0');
  int part = 0, last = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_EncryptUpdate(ctx.get(), o, &part, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
  EVP_EncryptFinal_ex(ctx.get(), o + part, &last);
  out.resize(std::size_t(part + last));
  return out;
}

// Empty when the text does not fit one PKCS #1 block.
std::string RsaWrap(const std::string& text) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(Run().key, nullptr),
                                                                  &EVP_PKEY_CTX_free);
  std::string out(std::size_t(EVP_PKEY_get_size(Run().key)), '\0');
  // Checked here rather than left to OpenSSL, whose refusal allocates error records it keeps:
  // libFuzzer would take those for a leak and search the heap after every such input.
  if (text.size() + 11 > out.size()) return {};
  std::size_t size = out.size();
  if (EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) <= 0)
    return {};
  out.resize(size);
  return out;
}

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

struct Sealed {
  std::string reqTag, reqID, reqBody;
  bool wrapped = false;  // the key text fitted the RSA block
};

// A body sealed the way the game client seals it, for key material `material`.
Sealed Seal(const std::string& material, const std::string& body) {
  const auto& fixed = Run().fixed;
  std::string k = Base64(AesCbc(material, fixed.aesKey, fixed.aesIv));
  Sealed s;
  std::string wrapped = RsaWrap(k);
  s.wrapped = !wrapped.empty();
  s.reqTag = Base64(wrapped);
  s.reqBody = Base64(AesCbc(body, std::string_view(k).substr(k.size() - 16), fixed.aesIv));
  s.reqID = Md5Hex(s.reqBody + "###" + body);
  return s;
}

std::vector<std::string> Split(std::string_view text, std::size_t parts) {
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  out.emplace_back(text);
  out.resize(parts);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const pqserver::Envelope& envelope = *Run().envelope;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  switch (data[0] % 3) {
    case 0: {
      auto f = Split(rest, 3);
      pqfuzz::Check(!envelope.Open({f[0], f[1], f[2]}), "no envelope opens without this run's key");
      envelope.DecryptFixed(f[0]);
      break;
    }
    case 1: {
      auto f = Split(rest, 2);
      Sealed s = Seal(f[0], f[1]);
      auto opened = envelope.Open({s.reqTag, s.reqID, s.reqBody});
      if (!opened) break;
      pqfuzz::Check(opened->body == f[1], "the body opens as it was sealed");
      const auto& m = opened->material;
      pqfuzz::Check(f[0].rfind(m.packageIdentifier + "#" + m.uid + "#", 0) == 0,
                    "the package and uid are the start of the material");
      pqfuzz::Check(m.random >= 0 && m.random <= 999 && m.time >= 0, "the numbers are in range");
      break;
    }
    case 2: {
      if (rest.size() < 4) return 0;
      const std::int64_t time = (std::int64_t(std::uint8_t(rest[0])) << 24 | std::uint8_t(rest[1]) << 16) + 1;
      const int random = (std::uint8_t(rest[2]) << 8 | std::uint8_t(rest[3])) % 1000;
      auto f = Split(rest.substr(4), 3);
      std::erase(f[0], '#');  // a package identifier never holds the separator
      const std::string material = f[0] + "#" + f[1] + "#" + std::to_string(time) + "#" + std::to_string(random);
      Sealed s = Seal(material, f[2]);
      if (!s.wrapped) return 0;  // material too long for the key block
      auto opened = envelope.Open({s.reqTag, s.reqID, s.reqBody});
      pqfuzz::Check(opened.has_value(), "a well-sealed envelope opens");
      pqfuzz::Check(opened->body == f[2], "the body comes back whole");
      pqfuzz::Check(opened->material.packageIdentifier == f[0] && opened->material.uid == f[1],
                    "the package and the uid come back whole");
      pqfuzz::Check(opened->material.time == time && opened->material.random == random, "the numbers come back");
      break;
    }
  }
  return 0;
}
