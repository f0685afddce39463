// The server's side of the envelope: keys from the keygen, envelopes from the client and from
// the openssl tool opening to the exact body, and every kind of broken envelope failing alike.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/SafetyManager.h"
#include "server/Envelope.h"
#include "server/KeyGen.h"
#include "tests/unit/OpensslTool.h"

namespace {

using pqserver::Envelope;
using pqserver::SealedRequest;
using pqtest::ScratchDir;

const std::string kFixedKey = "7b19d0ea25c6f483";
const std::string kFixedIv = "Mx-Nine-Lamp-Key";
const std::string kPackage = "com.pebblequest.game";

struct Sealed {
  std::string reqTag, reqID, reqBody;
  SealedRequest View() const { return {reqTag, reqID, reqBody}; }
};

std::string TrimNewline(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// One server key pair from the keygen for the suite, and a second pair made by the tool for
// envelopes sealed to the wrong server.
class EnvelopeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new ScratchDir();
    auto made = pqserver::KeyGen::Generate(dir->Path() / "data");
    ASSERT_TRUE(made.ok) << made.error;
    files = new pqserver::KeyFiles(made.files);
    auto opened = Envelope::FromPrivateKeyFile(files->privatePem);
    ASSERT_TRUE(opened.has_value());
    server = new Envelope(*opened);
    publicKey = new std::string(TrimNewline(pqtest::ReadBytes(files->publicBase64)));

    ASSERT_EQ(0, pqtest::Openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
                                 (*dir / "other.pem").string()));
    ASSERT_EQ(0, pqtest::Openssl("pkey -in " + (*dir / "other.pem").string() + " -pubout -outform DER -out " +
                                 (*dir / "other.der").string()));
    otherPublicKey = new std::string(pqtest::ToolBase64(*dir, pqtest::ReadBytes(*dir / "other.der")));
  }
  static void TearDownTestSuite() {
    delete server;
    delete files;
    delete publicKey;
    delete otherPublicKey;
    delete dir;
  }

  static pq::SafetyManager Client(const std::string& key = *publicKey) {
    pq::CryptoSettings settings;
    settings.packageIdentifier = kPackage;
    settings.rsaPublicKey = key;
    return pq::SafetyManager(settings);
  }

  static Sealed FromClient(const std::string& body, const std::string& uid, int random = 5,
                           const std::string& key = *publicKey) {
    auto info = Client(key).GetSafetyInfo(body, uid, 1700000000, random);
    EXPECT_TRUE(info.has_value());
    if (!info) return {};
    return {info->reqTag, info->reqID, info->content};
  }

  // An envelope made by the tool alone from the wire format's definition: K is given as text,
  // the body key is its last 16 characters, reqTag wraps K, reqID digests body text and body.
  static Sealed FromTool(const std::string& k, const std::string& body) {
    Sealed s;
    s.reqBody = pqtest::ToolAesEncrypt(*dir, body, k.substr(k.size() - std::min<std::size_t>(16, k.size())), kFixedIv);
    s.reqTag = pqtest::ToolBase64(
        *dir, pqtest::ToolRsa(*dir, "-encrypt", "-inkey " + files->publicPem.string() + " -pubin", k));
    s.reqID = pqtest::ToolMd5Hex(*dir, s.reqBody + "###" + body);
    return s;
  }
  static std::string ToolKey(const std::string& material) {
    return pqtest::ToolAesEncrypt(*dir, material, kFixedKey, kFixedIv);
  }

  static ScratchDir* dir;
  static pqserver::KeyFiles* files;
  static Envelope* server;
  static std::string* publicKey;
  static std::string* otherPublicKey;
};

ScratchDir* EnvelopeTest::dir = nullptr;
pqserver::KeyFiles* EnvelopeTest::files = nullptr;
Envelope* EnvelopeTest::server = nullptr;
std::string* EnvelopeTest::publicKey = nullptr;
std::string* EnvelopeTest::otherPublicKey = nullptr;

TEST_F(EnvelopeTest, KeyGenWritesA2048BitPairInTheFormsTheToolReads) {
  ASSERT_EQ(0, pqtest::Openssl("pkey -in " + files->privatePem.string() + " -text_pub -noout -out " +
                               (*dir / "pub.txt").string()));
  std::string text = pqtest::ReadBytes(*dir / "pub.txt");
  EXPECT_NE(std::string::npos, text.find("(2048 bit)")) << text;
  EXPECT_NE(std::string::npos, text.find("Exponent: 65537 (0x10001)")) << text;
  EXPECT_EQ(0u, pqtest::ReadBytes(files->privatePem).find("-----BEGIN PRIVATE KEY-----")) << "PKCS#8 PEM";

  // Both public files hold the private key's public half; the Base64 one is DER on one line.
  ASSERT_EQ(0, pqtest::Openssl("pkey -in " + files->privatePem.string() + " -pubout -outform DER -out " +
                               (*dir / "derived.der").string()));
  ASSERT_EQ(0, pqtest::Openssl("pkey -pubin -in " + files->publicPem.string() + " -outform DER -out " +
                               (*dir / "public.der").string()));
  std::string derived = pqtest::ReadBytes(*dir / "derived.der");
  EXPECT_EQ(derived, pqtest::ReadBytes(*dir / "public.der"));
  EXPECT_EQ(pqtest::ToolBase64(*dir, derived) + "\n", pqtest::ReadBytes(files->publicBase64));
  EXPECT_EQ(392u, publicKey->size());

  struct stat info {};
  ASSERT_EQ(0, ::stat(files->privatePem.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777) << "the private key is for the owner only";
}

TEST_F(EnvelopeTest, ClientEnvelopesOpenToTheExactBody) {
  struct Case {
    std::string body, uid;
  };
  const std::vector<Case> cases = {
      {R"({"playLevel":12,"num":"1001#5","starNum":3})", "1001"},
      {"5", "1001"},
      {R"({"device":"a1b2-c3d4"})", "0"},
      {"a1b2-c3d4", "0"},  // the cancellation body: bare device text, not JSON
      {R"({"name":"玩家 ✓","mail":"a+b/c=d@example.com"})", "uid#with#hashes"},
      {std::string(10000, '7'), "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    for (int random : {0, 999}) {
      auto opened = server->Open(FromClient(c.body, c.uid, random).View());
      ASSERT_TRUE(opened.has_value());
      EXPECT_EQ(c.body, opened->body);
      EXPECT_EQ(kPackage, opened->material.packageIdentifier);
      EXPECT_EQ(c.uid, opened->material.uid);
      EXPECT_EQ(1700000000, opened->material.time);
      EXPECT_EQ(random, opened->material.random);
    }
  }
  // With the client's real clock and random number as well.
  auto info = Client().GetSafetyInfo("{}", "8");
  ASSERT_TRUE(info.has_value());
  auto opened = server->Open({info->reqTag, info->reqID, info->content});
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ("{}", opened->body);
  EXPECT_GT(opened->material.time, 1700000000);
}

TEST_F(EnvelopeTest, ToolMadeEnvelopeOpens) {
  // Material lengths chosen so that K ends in no, one and two "=" characters.
  const std::vector<std::string> materials = {kPackage + "#1001#1700000000#7", "pq#0#1700000000#0",
                                              kPackage + "#user-with-a-rather-long-id#1712345678#999"};
  for (std::size_t padding = 0; padding < materials.size(); ++padding) {
    const std::string& material = materials[padding];
    std::string k = ToolKey(material);
    ASSERT_EQ(padding, k.size() - k.find_last_not_of('=') - 1) << k;
    std::string body = R"({"aTaskId":3,"currentNum":0})";
    auto opened = server->Open(FromTool(k, body).View());
    ASSERT_TRUE(opened.has_value()) << material;
    EXPECT_EQ(body, opened->body);
    EXPECT_EQ(material, opened->material.packageIdentifier + "#" + opened->material.uid + "#" +
                            std::to_string(opened->material.time) + "#" + std::to_string(opened->material.random));
  }
}

TEST_F(EnvelopeTest, RcsHeaderReadsBackAsThePackage) {
  auto rcs = Client().Encrypt_AES(kPackage);
  ASSERT_TRUE(rcs.has_value());
  EXPECT_EQ(kPackage, server->DecryptFixed(*rcs));
  EXPECT_EQ(kPackage, server->DecryptFixed(ToolKey(kPackage)));
  for (const std::string& bad : {std::string(""), std::string("garbage"), rcs->substr(0, rcs->size() - 4),
                                 *Client().Encrypt_AES(kPackage + "x") + "AAAA"}) {
    EXPECT_FALSE(server->DecryptFixed(bad).has_value()) << bad;
  }
}

TEST_F(EnvelopeTest, BrokenEnvelopesAllFailAlike) {
  const std::string body = R"({"goodsId":"g7","vdoNum":2})";
  const Sealed good = FromClient(body, "1001");
  ASSERT_TRUE(server->Open(good.View()).has_value()) << "the untouched envelope opens";
  const Sealed other = FromClient(body, "1001", 6);
  const Sealed wrongServer = FromClient(body, "1001", 5, *otherPublicKey);
  const Sealed digestOfPlainOnly = {good.reqTag, pqtest::ToolMd5Hex(*dir, body), good.reqBody};

  auto flip = [](std::string s, std::size_t at) {
    s[at] = (s[at] == 'A') ? 'B' : 'A';
    return s;
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  // The same bytes written with non-zero bits in the padded tail of the Base64 text.
  auto nonCanonical = [](std::string s) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t at = s.find_last_not_of('=');
    s[at] = alphabet[alphabet.find(s[at]) ^ 1];
    return s;
  };
  ASSERT_EQ(2u, good.reqTag.size() - good.reqTag.find_last_not_of('=') - 1);
  std::string upperDigest = upper(good.reqID);
  ASSERT_NE(upperDigest, good.reqID);

  // Envelopes the tool seals correctly around key material that a real client never sends.
  const std::string k48 = pqtest::ToolBase64(*dir, std::string(48, 'x'));  // not made with the fixed key

  struct Case {
    std::string why;
    Sealed sealed;
  };
  const std::vector<Case> cases = {
      {"digest with one digit changed", {good.reqTag, flip(good.reqID, 0), good.reqBody}},
      {"digest in upper case", {good.reqTag, upperDigest, good.reqBody}},
      {"digest over the plain body only", digestOfPlainOnly},
      {"digest of another request", {good.reqTag, other.reqID, good.reqBody}},
      {"empty digest", {good.reqTag, "", good.reqBody}},
      {"empty reqTag", {"", good.reqID, good.reqBody}},
      {"empty reqBody", {good.reqTag, good.reqID, ""}},
      {"all empty", {"", "", ""}},
      {"reqTag truncated to whole Base64 groups",
       {good.reqTag.substr(0, good.reqTag.size() - 4), good.reqID, good.reqBody}},
      {"reqTag truncated mid-group", {good.reqTag.substr(0, good.reqTag.size() - 1), good.reqID, good.reqBody}},
      {"reqTag in a non-canonical Base64 form", {nonCanonical(good.reqTag), good.reqID, good.reqBody}},
      {"reqTag with a changed character", {flip(good.reqTag, 100), good.reqID, good.reqBody}},
      {"reqTag sealed to another server key", wrongServer},
      {"reqTag of another request", {other.reqTag, good.reqID, good.reqBody}},
      {"reqBody truncated to whole Base64 groups",
       {good.reqTag, good.reqID, good.reqBody.substr(0, good.reqBody.size() - 4)}},
      {"reqBody truncated mid-group", {good.reqTag, good.reqID, good.reqBody.substr(0, good.reqBody.size() - 1)}},
      {"reqBody with a changed character", {good.reqTag, good.reqID, flip(good.reqBody, 2)}},
      {"reqBody of another request", {good.reqTag, other.reqID, other.reqBody}},
      {"reqBody still percent-encoded", {good.reqTag, good.reqID, good.reqBody + "%3D"}},
      {"garbage", {"hello world", "0123456789abcdef0123456789abcdef", "not base64 !"}},
      {"oversized reqBody", {good.reqTag, good.reqID, std::string(9u << 20, 'A')}},
      {"K shorter than 16 characters", FromTool("c2hvcnQ=", body)},
      {"K not made with the fixed key", FromTool(k48, body)},
      {"key material with R above 999", FromTool(ToolKey(kPackage + "#1001#1700000000#1000"), body)},
      {"key material without uid field", FromTool(ToolKey(kPackage + "#1700000000#5"), body)},
      {"key material with a non-numeric time", FromTool(ToolKey(kPackage + "#1001#soon#5"), body)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(server->Open(c.sealed.View()).has_value()) << c.why;
  }
}

TEST_F(EnvelopeTest, OpensFromSeveralThreadsAtOnce) {
  std::vector<Sealed> sealed;
  for (int i = 0; i < 8; ++i) sealed.push_back(FromClient("{\"n\":" + std::to_string(i) + "}", "1001", i));
  std::vector<int> opened(4, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 8; ++i) {
          auto result = server->Open(sealed[std::size_t(i)].View());
          if (result && result->body == "{\"n\":" + std::to_string(i) + "}") ++opened[std::size_t(w)];
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  for (int count : opened) EXPECT_EQ(40, count);
}

TEST_F(EnvelopeTest, PrivateKeyLoadingRefusesWhatIsNotAnRsaPrivateKey) {
  ASSERT_EQ(
      0, pqtest::Openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + (*dir / "ec.pem").string()));
  ASSERT_EQ(0, pqtest::Openssl("pkey -in " + files->privatePem.string() + " -aes128 -passout pass:secret -out " +
                               (*dir / "locked.pem").string()));
  const std::string pem = pqtest::ReadBytes(files->privatePem);
  struct Case {
    std::string pem, why;
  };
  const std::vector<Case> cases = {
      {"", "empty"},
      {"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", "bad DER"},
      {pem.substr(0, pem.size() / 2), "truncated"},
      {pqtest::ReadBytes(files->publicPem), "a public key"},
      {pqtest::ReadBytes(*dir / "ec.pem"), "not RSA"},
      {pqtest::ReadBytes(*dir / "locked.pem"), "protected by a pass phrase"},
  };
  for (const auto& c : cases) EXPECT_FALSE(Envelope::FromPrivateKeyPem(c.pem).has_value()) << c.why;
  EXPECT_FALSE(Envelope::FromPrivateKeyFile(*dir / "missing.pem").has_value());
  EXPECT_FALSE(Envelope::FromPrivateKeyPem(pem, {"short", kFixedIv}).has_value()) << "AES key not 16 bytes";
  EXPECT_FALSE(Envelope::FromPrivateKeyPem(pem, {kFixedKey, "short"}).has_value()) << "IV not 16 bytes";
  EXPECT_TRUE(Envelope::FromPrivateKeyPem(pem).has_value());
}

TEST(KeyGenTest, KeepsAnExistingPairUnlessToldToReplaceIt) {
  ScratchDir dir;
  auto first = pqserver::KeyGen::Generate(dir.Path() / "keys");
  ASSERT_TRUE(first.ok) << first.error;
  std::string original = pqtest::ReadBytes(first.files.privatePem);

  auto again = pqserver::KeyGen::Generate(dir.Path() / "keys");
  EXPECT_FALSE(again.ok);
  EXPECT_NE(std::string::npos, again.error.find("already exists")) << again.error;
  EXPECT_EQ(original, pqtest::ReadBytes(first.files.privatePem));

  auto replaced = pqserver::KeyGen::Generate(dir.Path() / "keys", true);
  ASSERT_TRUE(replaced.ok) << replaced.error;
  EXPECT_NE(original, pqtest::ReadBytes(first.files.privatePem));
  EXPECT_FALSE(std::filesystem::exists(first.files.privatePem.string() + ".tmp"));

  // A directory that cannot be created is an error message, not a crash.
  pqtest::WriteBytes(dir / "plain-file", "x");
  auto blocked = pqserver::KeyGen::Generate(dir / "plain-file" / "keys");
  EXPECT_FALSE(blocked.ok);
  EXPECT_FALSE(blocked.error.empty());
}

}  // namespace
