// Test helpers that run the `openssl` command-line tool on files in a scratch directory, so the
// envelope's byte formats are checked against an implementation that is not ours. A ScratchDir
// removes itself when destroyed.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace pqtest {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pq-crypto-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) root = made;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::filesystem::path operator/(std::string_view name) const { return root / name; }
  const std::filesystem::path& Path() const { return root; }

 private:
  std::filesystem::path root;
};

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Runs an openssl command line (arguments after "openssl") and returns its exit status; the
// tool's messages go to the test log when it fails unexpectedly. Paths in our scratch
// directories hold no characters the shell would reinterpret.
inline int Openssl(const std::string& args, bool failureExpected = false) {
  std::string command = "openssl " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string output;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  int code = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  if (code != 0 && !failureExpected)
    std::fprintf(stderr, "[openssl] %s -> %d\n%s", command.c_str(), code, output.c_str());
  return code;
}

// AES-128-CBC with PKCS#7 padding by the tool; the result is the tool's one-line Base64.
inline std::string ToolAesEncrypt(const ScratchDir& dir, std::string_view plain, std::string_view key16,
                                  std::string_view iv16) {
  WriteBytes(dir / "aes.in", plain);
  EXPECT_EQ(0, Openssl("enc -aes-128-cbc -K " + Hex(key16) + " -iv " + Hex(iv16) + " -base64 -A -in " +
                       (dir / "aes.in").string() + " -out " + (dir / "aes.out").string()));
  std::string text = ReadBytes(dir / "aes.out");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

inline std::string ToolAesDecrypt(const ScratchDir& dir, std::string_view base64, std::string_view key16,
                                  std::string_view iv16) {
  WriteBytes(dir / "aesd.in", std::string(base64) + "\n");
  EXPECT_EQ(0, Openssl("enc -d -aes-128-cbc -K " + Hex(key16) + " -iv " + Hex(iv16) + " -base64 -A -in " +
                       (dir / "aesd.in").string() + " -out " + (dir / "aesd.out").string()));
  return ReadBytes(dir / "aesd.out");
}

inline std::string ToolMd5Hex(const ScratchDir& dir, std::string_view bytes) {
  WriteBytes(dir / "md5.in", bytes);
  EXPECT_EQ(0, Openssl("dgst -md5 -r -out " + (dir / "md5.out").string() + " " + (dir / "md5.in").string()));
  return ReadBytes(dir / "md5.out").substr(0, 32);
}

// Standard Base64 by the tool, on one line.
inline std::string ToolBase64(const ScratchDir& dir, std::string_view bytes) {
  WriteBytes(dir / "b64.in", bytes);
  EXPECT_EQ(0, Openssl("base64 -A -in " + (dir / "b64.in").string() + " -out " + (dir / "b64.out").string()));
  std::string text = ReadBytes(dir / "b64.out");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

inline std::string ToolBase64Decode(const ScratchDir& dir, std::string_view text) {
  WriteBytes(dir / "b64d.in", std::string(text) + "\n");
  EXPECT_EQ(0, Openssl("base64 -d -A -in " + (dir / "b64d.in").string() + " -out " + (dir / "b64d.out").string()));
  return ReadBytes(dir / "b64d.out");
}

// PKCS#1 v1.5 single-block RSA by the tool. `keyArgs` names the key, e.g.
// "-inkey pub.der -keyform DER -pubin". Returns raw bytes.
inline std::string ToolRsa(const ScratchDir& dir, const std::string& operation, const std::string& keyArgs,
                           std::string_view input) {
  WriteBytes(dir / "rsa.in", input);
  std::filesystem::remove(dir / "rsa.out");
  Openssl("pkeyutl " + operation + " " + keyArgs + " -pkeyopt rsa_padding_mode:pkcs1 -in " + (dir / "rsa.in").string() +
          " -out " + (dir / "rsa.out").string());
  return ReadBytes(dir / "rsa.out");
}

}  // namespace pqtest
