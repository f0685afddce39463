/*
 * Makes an RSA key pair, encodes it in memory as three texts and writes each to its own file.
 * Generate touches the key files only after all three encodings have succeeded, so a failure in
 * OpenSSL leaves existing files as they were. The helpers report failure by a null or empty
 * optional, except WriteFile, which returns the error text and an empty string for success.
 */
#include "server/KeyGen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

namespace pqserver {

namespace {

struct PKeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct PKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;

PKeyPtr GenerateRsa2048() {
  std::unique_ptr<EVP_PKEY_CTX, PKeyCtxDeleter> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) <= 0) {
    return nullptr;
  }
  std::unique_ptr<BIGNUM, decltype(&BN_free)> e(BN_new(), &BN_free);
  // The context does not take over the number, so `e` is still freed here.
  if (!e || !BN_set_word(e.get(), 65537) || EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) <= 0) {
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &key) <= 0) return nullptr;
  return PKeyPtr(key);
}

// Runs a PEM writer into memory and returns the text.
std::optional<std::string> ToPem(const std::function<int(BIO*)>& write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || write(bio.get()) != 1) return std::nullopt;
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // `data` points into the BIO's own buffer and has no terminating zero, so the text is copied by
  // length while the BIO is alive.
  std::string text(data, std::size_t(size));
  // The memory BIO may hold a private key; wipe it before it is freed.
  OPENSSL_cleanse(data, std::size_t(size));
  return text;
}

std::optional<std::string> PublicBase64(EVP_PKEY* key) {
  // Given a null pointer, i2d_PUBKEY allocates the buffer itself, and the caller must release it
  // with OPENSSL_free.
  unsigned char* der = nullptr;
  int size = i2d_PUBKEY(key, &der);
  if (size <= 0) return std::nullopt;
  // Base64 takes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a terminating
  // zero, hence the extra 1. The 294 bytes of a 2048-bit key need 392 characters and a buffer of
  // 393; the resize below drops the zero.
  std::string out(4 * ((std::size_t(size) + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), der, size);
  OPENSSL_free(der);
  out.resize(std::size_t(n));
  return out + "\n";
}

// Writes to a temporary file beside the target and renames it into place, so a crash never
// leaves a half-written key file.
std::string WriteFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return "cannot create " + temp.string() + ": " + std::strerror(errno);
  // The mode given to open is narrowed by the umask and ignored for a temporary file left from
  // before. Setting it on the descriptor fixes it before any key text is written.
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    // write may take only part of the text: if 1000 of 1700 bytes are taken, the next round offers
    // the other 700.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += std::size_t(n);
  }
  // The data must be on disk before the rename makes it visible under the final name. `ok` stands
  // last here and below so that both calls run even after a failed write, and the descriptor is
  // closed.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    // Saved first, because unlink may change errno.
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot write " + path.string() + ": " + why;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot write " + path.string() + ": " + why;
  }
  return {};
}

}  // namespace

KeyFiles KeyGen::FilesIn(const std::filesystem::path& dataDir) {
  return {dataDir / "rsa_private.pem", dataDir / "rsa_public.pem", dataDir / "rsa_public.b64"};
}

KeyGenResult KeyGen::Generate(const std::filesystem::path& dataDir, bool overwrite) {
  KeyGenResult result;
  result.files = FilesIn(dataDir);
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) {
    result.error = "cannot create " + dataDir.string() + ": " + ec.message();
    return result;
  }
  if (!overwrite) {
    // Any one of the three is enough to stop, so a new key is never mixed with files of an older
    // pair.
    for (const auto& file : {result.files.privatePem, result.files.publicPem, result.files.publicBase64}) {
      if (std::filesystem::exists(file, ec)) {
        result.error = file.string() + " already exists; keeping the current key pair";
        return result;
      }
    }
  }

  PKeyPtr key = GenerateRsa2048();
  std::optional<std::string> privatePem, publicPem, publicB64;
  if (key) {
    // The null cipher and passphrase give an unencrypted PEM, so access rests on the file mode.
    privatePem = ToPem(
        [&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    publicPem = ToPem([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()); });
    publicB64 = PublicBase64(key.get());
  }
  ERR_clear_error();
  if (!privatePem || !publicPem || !publicB64) {
    result.error = "RSA key generation failed";
    return result;
  }

  result.error = WriteFile(result.files.privatePem, *privatePem, S_IRUSR | S_IWUSR);
  // Wiped whether or not the write succeeded, since the text is not needed again.
  OPENSSL_cleanse(privatePem->data(), privatePem->size());
  if (result.error.empty()) result.error = WriteFile(result.files.publicPem, *publicPem, S_IRUSR | S_IWUSR);
  if (result.error.empty()) result.error = WriteFile(result.files.publicBase64, *publicB64, S_IRUSR | S_IWUSR);
  result.ok = result.error.empty();
  return result;
}

}  // namespace pqserver
