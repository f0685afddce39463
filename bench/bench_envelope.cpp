// The cost of sealing one request (GetSafetyInfo) against the cipher work it cannot avoid:
// one RSA-2048 public encryption, two AES-128-CBC encryptions and one MD5, done directly on
// OpenSSL with the key already parsed. Compare the two in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

#include "net/RSA.h"
#include "net/SafetyManager.h"

namespace {

// Times the sealing of this one body in two ways: BM_GetSafetyInfo goes through SafetyManager, and
// BM_CipherFloor makes the bare cipher calls on OpenSSL. Both take their key from TheKeys before
// their loops start, so making the key pair is not timed.
const std::string kBody = R"({"playLevel":12,"num":"1001#5","starNum":3})";

struct Keys {
  // The order of the members matters: pub is parsed from pair, which must be initialized first.
  pq::RSAKEY pair = *pq::RSA().GetKey();
  pq::PKeyPtr pub = *pq::RSA().GetPublicKeyParameter(pair.PublicKey);
};
Keys& TheKeys() {
  // Made on the first call and shared afterwards, so both benchmarks use one key pair.
  static Keys keys;
  return keys;
}

std::vector<unsigned char> AesOnce(const std::string& text, const unsigned char* key, const unsigned char* iv) {
  // CBC padding adds 1 to 16 bytes, so 16 spare bytes are enough. The 40-byte material gives 32
  // bytes from the update and 16 from the final call, 48 in all.
  std::vector<unsigned char> out(text.size() + 16);
  int n = 0, m = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
  EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(n + m);
  return out;
}

void BM_CipherFloor(benchmark::State& state) {
  Keys& keys = TheKeys();
  const unsigned char key[16] = {'7', 'b', '1', '9', 'd', '0', 'e', 'a', '2', '5', 'c', '6', 'f', '4', '8', '3'};
  const unsigned char iv[16] = {'M', 'x', '-', 'N', 'i', 'n', 'e', '-', 'L', 'a', 'm', 'p', '-', 'K', 'e', 'y'};
  std::string material = "com.pebblequest.game#1001#1766491200#417";
  for (auto _ : state) {
    auto k = AesOnce(material, key, iv);
    // The last 16 bytes of the first ciphertext, bytes 32 to 47 of 48, serve as the key for the
    // body.
    auto body = AesOnce(kBody, k.data() + k.size() - 16, iv);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int dlen = 0;
    EVP_Digest(body.data(), body.size(), digest, &dlen, EVP_md5(), nullptr);
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(keys.pub.get(), nullptr);
    EVP_PKEY_encrypt_init(pctx);
    EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING);
    // An RSA-2048 result takes 256 bytes, so it fits.
    unsigned char out[512];
    size_t outLen = sizeof out;
    EVP_PKEY_encrypt(pctx, out, &outLen, k.data(), k.size());
    EVP_PKEY_CTX_free(pctx);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_CipherFloor)->Unit(benchmark::kMicrosecond);

void BM_GetSafetyInfo(benchmark::State& state) {
  pq::CryptoSettings settings;
  settings.rsaPublicKey = TheKeys().pair.PublicKey;
  // Built once outside the loop, so its construction is not timed.
  pq::SafetyManager safety(settings);
  for (auto _ : state) {
    auto sealed = safety.GetSafetyInfo(kBody, "1001");
    if (!sealed) state.SkipWithError("GetSafetyInfo failed");
    benchmark::DoNotOptimize(sealed);
  }
}
BENCHMARK(BM_GetSafetyInfo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
