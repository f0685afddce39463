// The client's envelope ciphers, checked against the openssl command-line tool so the byte
// formats are proven rather than merely consistent with themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "net/Base64.h"
#include "net/RSA.h"
#include "net/SafetyManager.h"
#include "tests/unit/OpensslTool.h"

namespace {

using pq::Base64;
using pq::CryptoSettings;
using pq::SafetyManager;
using pqtest::ScratchDir;

// Sixteen characters, so KeyBytes leaves this key unchanged. It and the IV below must equal the
// defaults inside CryptoSettings: Manager() sets neither, yet the envelope tests recompute K with
// these two constants.
const std::string kFixedKey = "7b19d0ea25c6f483";
const std::string kFixedIv = "Mx-Nine-Lamp-Key";

// The AES key bytes a password stands for: cut after 16 bytes, zero-filled when shorter.
std::string KeyBytes(std::string_view password) {
  // substr stops at the end of a shorter string, so both cases pass through the same two lines:
  // "abc" becomes three characters plus thirteen zero bytes, while "0123456789abcdefTAIL" loses
  // its last four. The tool has to be handed the finished 16 bytes, because the cut and the fill
  // are what the tests compare.
  std::string key(password.substr(0, 16));
  key.resize(16, '\0');
  return key;
}

// Builds a new string instead of editing in place, so inserted text is not scanned again. "a+b"
// with '+' and "%2B" gives "a%2Bb".
std::string Replaced(std::string text, char from, const std::string& to) {
  std::string out;
  for (char c : text) out += (c == from) ? to : std::string(1, c);
  return out;
}

// One key pair for the whole suite, also written as DER files for the tool.
class SafetyManagerTest : public ::testing::Test {
 protected:
  // Runs once before the first test, so the costly key generation is not repeated for each one.
  // The scratch directory comes first because the DER files are written into it.
  static void SetUpTestSuite() {
    dir = new ScratchDir();
    auto pair = pq::RSA().GetKey();
    ASSERT_TRUE(pair.has_value());
    keys = new pq::RSAKEY(*pair);
    // The key strings are Base64 over DER. They are decoded here because PubArgs and PrivArgs tell
    // the tool to expect raw DER.
    pqtest::WriteBytes(*dir / "pub.der", Bytes(keys->PublicKey));
    pqtest::WriteBytes(*dir / "priv.der", Bytes(keys->PrivateKey));
  }
  // The pointers are cleared after deletion, so a later set-up of the suite in the same process
  // starts from null.
  static void TearDownTestSuite() {
    delete keys;
    delete dir;
    keys = nullptr;
    dir = nullptr;
  }

  // Text that does not decode gives an empty string, so a bad value shows up as a failed
  // comparison in the caller and not as an access to an empty optional.
  static std::string Bytes(const std::string& base64) {
    auto bytes = Base64::Decode(base64);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
  static std::string PubArgs() { return "-inkey " + (*dir / "pub.der").string() + " -keyform DER -pubin"; }
  static std::string PrivArgs() { return "-inkey " + (*dir / "priv.der").string() + " -keyform DER"; }

  // Only the package and the public key are set. The AES key and IV keep their defaults, which is
  // why the tests can predict K from kFixedKey and kFixedIv.
  static SafetyManager Manager(std::string package = "org.example.pebble") {
    CryptoSettings settings;
    settings.packageIdentifier = std::move(package);
    settings.rsaPublicKey = keys->PublicKey;
    return SafetyManager(settings);
  }

  // K as the tool recovers it from a reqTag with the private key.
  static std::string ToolUnwrap(const std::string& reqTag) {
    // Opens the tag without any of the client's own RSA or Base64 code, so an error made the same
    // way in encryption and decryption cannot hide.
    return pqtest::ToolRsa(*dir, "-decrypt", PrivArgs(), pqtest::ToolBase64Decode(*dir, reqTag));
  }

  // Raw static pointers, owned by SetUpTestSuite and TearDownTestSuite and shared by the tests.
  // Tests add files to the directory but must leave pub.der and priv.der as they are, since later
  // tool calls read them.
  static ScratchDir* dir;
  static pq::RSAKEY* keys;
};

ScratchDir* SafetyManagerTest::dir = nullptr;
pq::RSAKEY* SafetyManagerTest::keys = nullptr;

// ---------------------------------------------------------------- Base64

TEST_F(SafetyManagerTest, Base64MatchesToolForEveryPaddingLength) {
  // Lengths 0 and 3 need no "=", 1 and 4 need two, 2 and 5 need one. The last sample gives its
  // length explicitly because it begins with a zero byte, which would otherwise end the literal at
  // once.
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("foob"),
                            std::string("\0\xff\x10\x80\x7f", 5)}) {
    std::string ours = Base64::Encode(bytes);
    if (!bytes.empty()) {
      EXPECT_EQ(pqtest::ToolBase64(*dir, bytes), ours);
    }
    auto back = Base64::Decode(ours);
    ASSERT_TRUE(back.has_value()) << ours;
    EXPECT_EQ(bytes, std::string(back->begin(), back->end()));
  }
  EXPECT_EQ("Zm9vYg==", Base64::Encode("foob"));
}

TEST_F(SafetyManagerTest, Base64DecodeRefusesMalformedText) {
  // "Zh==" and "Zm9=" have the right shape but leave non-zero bits behind the last whole byte.
  // "Zh" holds 011001 100001: eight bits make 'f' and 0001 is left over, where the proper "Zg=="
  // leaves 0000. Line breaks and spaces are refused here too, so the RSA calls that accept wrapped
  // text have to strip them before decoding.
  for (const char* bad : {"A", "Zm9", "Zm9vY", "Zm=v", "====", "Z===", "Zg=A", "Zh==", "Zm9=", "Zm9v\n", "Zm 9v",
                          "Zm9v-_==", "Zm9vYg==Zm9v"}) {
    EXPECT_FALSE(Base64::Decode(bad).has_value()) << bad;
  }
}

// ---------------------------------------------------------------- AES

TEST_F(SafetyManagerTest, AesEncryptMatchesToolAndRoundTrips) {
  struct Case {
    std::string text, password, why;
  };
  const std::vector<Case> cases = {
      {R"({"playLevel":12,"num":"1001#5","starNum":3})", kFixedKey, "a request body"},
      {"", kFixedKey, "empty text is one block of padding"},
      {"exactly16bytes!!", kFixedKey, "a whole block gets a full padding block"},
      {"金币 coins 鑽石", kFixedKey, "UTF-8 text"},
      {"short key", "abc", "a short password is zero-padded"},
      {"long key", "0123456789abcdefTAIL", "a long password is cut after 16 bytes"},
      {"empty key", "", "an empty password is the all-zero key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Three checks on one cipher text: it equals the tool's bytes, the tool can open it, and our
    // own decryption returns the text. Our side gets the raw password and the tool gets KeyBytes
    // of it, which pins down the cut and fill rule.
    auto ours = SafetyManager::AESEncrypt(c.text, c.password, kFixedIv);
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(pqtest::ToolAesEncrypt(*dir, c.text, KeyBytes(c.password), kFixedIv), *ours);
    EXPECT_EQ(c.text, pqtest::ToolAesDecrypt(*dir, *ours, KeyBytes(c.password), kFixedIv));
    // The marker text turns a refused decryption into an ordinary mismatch, so the remaining cases
    // still run.
    EXPECT_EQ(c.text, SafetyManager::AESDecrypt(*ours, c.password, kFixedIv).value_or("<failed>"));
  }
  // Only the first 16 bytes of the password count.
  EXPECT_EQ(SafetyManager::AESEncrypt("x", "0123456789abcdef", kFixedIv),
            SafetyManager::AESEncrypt("x", "0123456789abcdefTAIL", kFixedIv));
}

TEST_F(SafetyManagerTest, AesDecryptsToolCiphertext) {
  std::string text = R"({"device":"a1b2c3"})";
  // The cipher text comes from the tool alone, so this fails if our decryption accepts only what
  // our own encryption writes.
  std::string cipher = pqtest::ToolAesEncrypt(*dir, text, KeyBytes(kFixedKey), kFixedIv);
  EXPECT_EQ(text, SafetyManager::AESDecrypt(cipher, kFixedKey, kFixedIv).value_or("<failed>"));
}

TEST_F(SafetyManagerTest, AesRefusesBadInput) {
  // The text is 32 bytes, so with a full padding block the cipher text is 48 bytes, or 64 Base64
  // characters without "=". The truncation cases below depend on that length.
  std::string good = *SafetyManager::AESEncrypt("some body text that spans blocks", kFixedKey, kFixedIv);
  // Decrypting under the wrong key ends in bad padding here; the tool refuses it the same way.
  std::string wrongKeyCipher = *SafetyManager::AESEncrypt("pebble", "key-one", kFixedIv);
  pqtest::WriteBytes(*dir / "wrong.b64", wrongKeyCipher + "\n");
  // CBC carries no integrity check, so a wrong key is noticed only when the padding comes out
  // invalid, and roughly one wrong key in 256 would yield junk without an error. This call
  // confirms that the chosen pair of keys does fail. Text, keys and IV are fixed, so the outcome
  // is the same on each run; after changing one of them a new pair may be needed.
  EXPECT_NE(0, pqtest::Openssl("enc -d -aes-128-cbc -K " + pqtest::Hex(KeyBytes("key-two")) + " -iv " +
                                   pqtest::Hex(kFixedIv) + " -base64 -A -in " + (*dir / "wrong.b64").string() +
                                   " -out " + (*dir / "wrong.out").string(),
                               true));
  struct Case {
    std::string text, password, iv, why;
  };
  // Dropping 4 of the 64 characters of `good` leaves valid Base64 for 45 bytes, which is not a
  // multiple of 16. Dropping 1 leaves 63 characters, which is not valid Base64 at all. The two
  // cases therefore stop at different checks.
  const std::vector<Case> cases = {
      {"", kFixedKey, kFixedIv, "empty text"},
      {"not*base64", kFixedKey, kFixedIv, "not Base64"},
      {good.substr(0, good.size() - 4), kFixedKey, kFixedIv, "not whole blocks"},
      {good.substr(0, good.size() - 1), kFixedKey, kFixedIv, "truncated Base64"},
      {good, kFixedKey, "short-iv", "IV not 16 bytes"},
      {good, kFixedKey, kFixedIv + "x", "IV longer than 16 bytes"},
      {wrongKeyCipher, "key-two", kFixedIv, "wrong key"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(SafetyManager::AESDecrypt(c.text, c.password, c.iv).has_value()) << c.why;
  }
  // The IV length is checked when encrypting as well, so no cipher text is made that decryption
  // would have to refuse.
  EXPECT_FALSE(SafetyManager::AESEncrypt("x", kFixedKey, "short-iv").has_value());
}

// ---------------------------------------------------------------- MD5

TEST_F(SafetyManagerTest, Md5IsLowerCaseHexOfTheDigest) {
  // Published digests come first, so the result does not rest on the tool alone.
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", SafetyManager::Md5Encrypt(""));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", SafetyManager::Md5Encrypt("abc"));
  EXPECT_EQ("9e107d9d372bb6826bd81d3542a419d6",
            SafetyManager::Md5Encrypt("The quick brown fox jumps over the lazy dog"));
  // Exactly 32 characters, so a digest byte below 16 must keep its leading zero: 0x0a has to
  // appear as "0a", not "a".
  const std::regex lowerHex("^[0-9a-f]{32}$");
  // The samples hold the "###" separator used for reqID, bytes outside ASCII, and 1000 characters,
  // which is more than MD5's 64-byte block and so takes several rounds.
  for (std::string text : {std::string("Zm9v###{\"a\":1}"), std::string("钻石 ###"), std::string(1000, 'q')}) {
    auto ours = SafetyManager::Md5Encrypt(text);
    ASSERT_TRUE(ours.has_value());
    EXPECT_TRUE(std::regex_match(*ours, lowerHex)) << *ours;
    EXPECT_EQ(pqtest::ToolMd5Hex(*dir, text), *ours);
  }
}

// ---------------------------------------------------------------- RSA

TEST_F(SafetyManagerTest, GetKeyMakesA2048BitKeyWithExponent65537InStandardForms) {
  // The tool reads the private half as unencrypted PKCS#8 and derives the same public key.
  ASSERT_EQ(0, pqtest::Openssl("pkcs8 -nocrypt -inform DER -in " + (*dir / "priv.der").string() + " -out " +
                               (*dir / "priv.pem").string()));
  // The public key is derived again from the private one. Equal files prove two things at once:
  // that both halves belong together, and that PublicKey has the standard layout the tool writes.
  ASSERT_EQ(0, pqtest::Openssl("pkey -in " + (*dir / "priv.pem").string() + " -pubout -outform DER -out " +
                               (*dir / "derived.der").string()));
  EXPECT_EQ(pqtest::ReadBytes(*dir / "pub.der"), pqtest::ReadBytes(*dir / "derived.der"));

  ASSERT_EQ(0, pqtest::Openssl("pkey -pubin -inform DER -in " + (*dir / "pub.der").string() +
                               " -text_pub -noout -out " + (*dir / "pub.txt").string()));
  std::string text = pqtest::ReadBytes(*dir / "pub.txt");
  EXPECT_NE(std::string::npos, text.find("(2048 bit)")) << text;
  EXPECT_NE(std::string::npos, text.find("Exponent: 65537 (0x10001)")) << text;
}

TEST_F(SafetyManagerTest, PublicKeyEncryptionIsPkcs1BlockTheToolCanOpen) {
  pq::RSA rsa;
  std::string k = "Vb1x4Hq2p0cF8kGmUuYz3pQx9YwN2bT5sLhR7oE6aJc=";
  auto first = rsa.EncryptByPublicKey(k, keys->PublicKey);
  auto second = rsa.EncryptByPublicKey(k, keys->PublicKey);
  ASSERT_TRUE(first && second);
  // A 2048-bit key gives 256 bytes, and Base64 turns each started group of 3 into 4 characters: 86
  // groups make 344.
  EXPECT_EQ(344u, first->size());
  EXPECT_NE(*first, *second) << "the padding must be random";
  // The first cipher text is opened by the tool and the second by our own code, so both readers
  // are tried on blocks with different padding.
  EXPECT_EQ(k, ToolUnwrap(*first));
  EXPECT_EQ(k, rsa.DecryptByPrivateKey(*second, keys->PrivateKey).value_or("<failed>"));

  // And the other way: the tool encrypts, we decrypt, also when the text is wrapped over lines.
  std::string cipher = pqtest::ToolBase64(*dir, pqtest::ToolRsa(*dir, "-encrypt", PubArgs(), "from the tool"));
  EXPECT_EQ("from the tool", rsa.DecryptByPrivateKey(cipher, keys->PrivateKey).value_or("<failed>"));
  // The breaks use carriage return, line feed and space, the characters the decryption has to
  // strip. Base64::Decode alone would refuse this text.
  std::string wrapped = cipher.substr(0, 64) + "\r\n" + cipher.substr(64, 64) + "\n " + cipher.substr(128);
  EXPECT_EQ("from the tool", rsa.DecryptByPrivateKey(wrapped, keys->PrivateKey).value_or("<failed>"));
}

TEST_F(SafetyManagerTest, PrivateKeyEncryptionMatchesToolSignAndRecover) {
  pq::RSA rsa;
  // The text itself goes into the block with no digest, which is why the tool's verifyrecover can
  // hand it back whole.
  auto cipher = rsa.EncryptByPrivateKey("signed text", keys->PrivateKey);
  ASSERT_TRUE(cipher.has_value());
  EXPECT_EQ("signed text", pqtest::ToolRsa(*dir, "-verifyrecover", PubArgs(), Bytes(*cipher)));
  std::string toolCipher = pqtest::ToolBase64(*dir, pqtest::ToolRsa(*dir, "-sign", PrivArgs(), "tool signed"));
  // This block is padded with constant bytes, so the same text and key give the same cipher text
  // and the two can be compared directly. With public-key encryption that is impossible, as its
  // padding is random.
  EXPECT_EQ(toolCipher, *rsa.EncryptByPrivateKey("tool signed", keys->PrivateKey)) << "type 1 padding is fixed";
  EXPECT_EQ("tool signed", rsa.DecryptByPublicKey(toolCipher, keys->PublicKey).value_or("<failed>"));
}

TEST_F(SafetyManagerTest, RsaBlockHoldsAtMost245Bytes) {
  pq::RSA rsa;
  // PKCS#1 padding takes at least 11 of the 256 bytes, which leaves 245. One byte more must be
  // refused in both directions: longer text is not split over several blocks.
  auto fits = rsa.EncryptByPublicKey(std::string(245, 'k'), keys->PublicKey);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(std::string(245, 'k'), ToolUnwrap(*fits));
  EXPECT_FALSE(rsa.EncryptByPublicKey(std::string(246, 'k'), keys->PublicKey).has_value());
  EXPECT_FALSE(rsa.EncryptByPrivateKey(std::string(246, 'k'), keys->PrivateKey).has_value());
}

TEST_F(SafetyManagerTest, KeyTextIsCleanedOfBreaksButOtherwiseStrict) {
  pq::RSA rsa;
  const std::string& pub = keys->PublicKey;
  std::string lines;
  // Pieces of 64 characters end in turn with a carriage return, line feed and space (i = 0, 128,
  // ...) or with a bare line feed (i = 64, 192, ...), so both styles of break occur in one key.
  for (std::size_t i = 0; i < pub.size(); i += 64) lines += pub.substr(i, 64) + (i % 128 ? "\n" : "\r\n ");
  EXPECT_TRUE(rsa.GetPublicKeyParameter(lines).has_value());
  EXPECT_TRUE(rsa.GetPrivateKeyParameter(keys->PrivateKey).has_value());

  auto der = *Base64::Decode(pub);
  // The three added zero bytes are encoded together with the DER, so the Base64 is valid and only
  // a reader that checks where the DER ends can notice them.
  std::string trailing = Base64::Encode(std::string(der.begin(), der.end()) + std::string("\0\0\0", 3));
  struct Case {
    std::string text, why;
  };
  // Cutting 8 characters removes two whole Base64 groups, so the text still decodes and the DER
  // reader has to refuse it. Cutting 1 already breaks the Base64. Each text is tried on the parser
  // and on encryption, which must give up as well.
  const std::vector<Case> badPublic = {
      {"", "empty"},
      {"not a key!", "not Base64"},
      {pub.substr(0, pub.size() - 8), "truncated DER"},
      {pub.substr(0, pub.size() - 1), "truncated Base64"},
      {Base64::Encode("garbage that is no DER at all"), "garbage"},
      {trailing, "bytes after the DER"},
      {keys->PrivateKey, "a private key"},
      {"\t" + pub, "a tab is not cleaned"},
  };
  for (const auto& c : badPublic) {
    EXPECT_FALSE(rsa.GetPublicKeyParameter(c.text).has_value()) << c.why;
    EXPECT_FALSE(rsa.EncryptByPublicKey("k", c.text).has_value()) << c.why;
  }
  EXPECT_FALSE(rsa.GetPrivateKeyParameter(pub).has_value()) << "a public key";
  // 100 characters are 25 whole groups, so this decodes to 75 bytes and fails only as DER.
  EXPECT_FALSE(rsa.GetPrivateKeyParameter(keys->PrivateKey.substr(0, 100)).has_value()) << "truncated";

  auto cipher = *rsa.EncryptByPublicKey("k", pub);
  std::string tooBig = Base64::Encode(std::string(256, '\xff'));  // larger than the modulus
  // Besides empty and undecodable text there are two blocks that decode well: 340 characters give
  // 255 bytes, one short of the key size, while tooBig has the right length but too high a value.
  for (const std::string& bad : {std::string(""), std::string("!!"), cipher.substr(0, 340), tooBig}) {
    EXPECT_FALSE(rsa.DecryptByPrivateKey(bad, keys->PrivateKey).has_value()) << bad;
  }
}

// ---------------------------------------------------------------- the envelope

// Every field of the envelope rebuilt by the tool from its definition: K is the AES text of
// "package#uid#T#R" under the fixed key, the body key is K's last 16 characters, reqTag wraps K
// itself, reqID is the MD5 of encrypted body + "###" + plain body.
TEST_F(SafetyManagerTest, EnvelopeBytesMatchTheTool) {
  struct Case {
    std::string package, uid;
    std::int64_t time;
    int random;
    std::size_t kPadding;  // "=" characters at the end of K, so the body key holds them too
  };
  // K's "=" count follows from the length of its material. The first is 36 bytes, padded to 48,
  // which divides by 3 and needs none. The second is 17, padded to 32, and needs one. The third is
  // 53, padded to 64, and needs two.
  const std::vector<Case> cases = {
      {"org.example.pebble", "1001", 1700000000, 7, 0},
      {"pq", "0", 1700000000, 0, 1},
      {"org.example.pebble", "user-id-of-20-chars", 1712345678, 999, 2},
  };
  const std::string body = R"({"playLevel":12,"num":"1001#5","starNum":3})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package + "#" + c.uid);
    auto info = Manager(c.package).GetSafetyInfo(body, c.uid, c.time, c.random);
    ASSERT_TRUE(info.has_value());
    std::string material = c.package + "#" + c.uid + "#" + std::to_string(c.time) + "#" + std::to_string(c.random);
    std::string k = pqtest::ToolAesEncrypt(*dir, material, kFixedKey, kFixedIv);
    // Guards the table: if a changed package or uid altered the padding, the case would no longer
    // test what it is listed for. With 44 characters and the last other character at index 42,
    // this gives 44 - 42 - 1 = 1.
    ASSERT_EQ(c.kPadding, k.size() - k.find_last_not_of('=') - 1) << k;

    EXPECT_EQ(344u, info->reqTag.size());
    EXPECT_EQ(k, ToolUnwrap(info->reqTag));
    // The body key is the last 16 characters of K's Base64 text, used as they stand and not
    // decoded, so any "=" is part of the key.
    EXPECT_EQ(pqtest::ToolAesEncrypt(*dir, body, k.substr(k.size() - 16), kFixedIv), info->content);
    // The order matters: the encrypted body goes before the separator and the plain body after it.
    EXPECT_EQ(pqtest::ToolMd5Hex(*dir, info->content + "###" + body), info->reqID);
    EXPECT_EQ("application/x-www-form-urlencoded", info->contentTypeValue);
    // GetSafetyInfo leaves these two empty, so code that needs them has to fill them in itself.
    EXPECT_FALSE(info->rcsValue.has_value());
    EXPECT_FALSE(info->platformValue.has_value());
  }
}

TEST_F(SafetyManagerTest, SameBodyInTheSameSecondDiffersByTheRandomNumber) {
  SafetyManager manager = Manager();
  auto a = manager.GetSafetyInfo("5", "1001", 1700000000, 1);
  auto b = manager.GetSafetyInfo("5", "1001", 1700000000, 2);
  ASSERT_TRUE(a && b);
  std::string ka = ToolUnwrap(a->reqTag), kb = ToolUnwrap(b->reqTag);
  EXPECT_NE(ka, kb);
  // R stands at the end of the material. Here it is byte 36, in the third AES block, so the first
  // two blocks of K are equal in both envelopes. The body key still differs because its 16
  // characters encode the last 12 bytes of K, which lie in that third block.
  EXPECT_NE(ka.substr(ka.size() - 16), kb.substr(kb.size() - 16)) << "body keys";
  EXPECT_NE(a->content, b->content);
  EXPECT_NE(a->reqTag, b->reqTag);
  EXPECT_NE(a->reqID, b->reqID);
}

TEST_F(SafetyManagerTest, KeyMaterialCarriesUidTimeAndRandomAsWritten) {
  SafetyManager manager = Manager();
  auto early = manager.GetSafetyInfo(R"("device-1")", "0", 1700000000, 42);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ("org.example.pebble#0#1700000000#42", manager.Decrypt_AES(ToolUnwrap(early->reqTag)));

  // With the real clock and generator: T is now, R a plain decimal in 0..999.
  auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // The short form takes T from the clock and R from the generator. It runs between two clock
  // readings, so T must lie between them, ends included, as all three are whole seconds.
  auto info = manager.GetSafetyInfo("{}", "77");
  auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  ASSERT_TRUE(info.has_value());
  std::string material = manager.Decrypt_AES(ToolUnwrap(info->reqTag)).value_or("");
  std::smatch m;
  // The last group accepts "0" or a number without leading zeros, so "7" passes and "007" does
  // not. The match keeps iterators into `material`, which therefore has to be a named string that
  // outlives it.
  ASSERT_TRUE(std::regex_match(material, m, std::regex(R"(org\.example\.pebble#77#(\d+)#(0|[1-9]\d{0,2}))")))
      << material;
  long long t = std::stoll(m[1]);
  EXPECT_GE(t, before.count());
  EXPECT_LE(t, after.count());
}

TEST_F(SafetyManagerTest, RandomNumbersSpreadOverTheRange) {
  SafetyManager manager = Manager();
  pq::RSA rsa;
  std::set<int> seen;
  for (int i = 0; i < 20; ++i) {
    auto info = manager.GetSafetyInfo("1", "9");
    ASSERT_TRUE(info.has_value());
    std::string material = manager.Decrypt_AES(*rsa.DecryptByPrivateKey(info->reqTag, keys->PrivateKey)).value_or("");
    // R is whatever follows the last '#', so material ending in "#9#42" gives 42.
    int r = std::stoi(material.substr(material.rfind('#') + 1));
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 999);
    // Twenty draws form 190 pairs, each equal with a chance of 1 in 1000, so even one repeat is
    // uncommon. The limit of 15 below allows for five.
    seen.insert(r);
  }
  // Twenty draws from a thousand values rarely repeat; a constant R would show as one value.
  EXPECT_GE(seen.size(), 15u);
}

TEST_F(SafetyManagerTest, EnvelopeIsNotBuiltWhenAStepCannotRun) {
  // This rule belongs to the envelope, not to the cipher: AESEncrypt itself accepts empty text.
  EXPECT_FALSE(Manager().GetSafetyInfo("", "1001").has_value()) << "empty body";
  EXPECT_FALSE(Manager().GetSafetyInfo("{}", "1001", 1700000000, 1000).has_value()) << "R above 999";
  EXPECT_FALSE(Manager().GetSafetyInfo("{}", "1001", 1700000000, -1).has_value()) << "R below 0";
  EXPECT_FALSE(SafetyManager().GetSafetyInfo("{}", "1001").has_value()) << "no public key configured";
  CryptoSettings broken;
  // Well-formed Base64, so the refusal has to come from reading it as a key.
  broken.rsaPublicKey = "bm90IGEga2V5";
  EXPECT_FALSE(SafetyManager(broken).GetSafetyInfo("{}", "1001").has_value()) << "bad public key";
  // A uid so long that K no longer fits one RSA block.
  EXPECT_FALSE(Manager().GetSafetyInfo("{}", std::string(200, 'u')).has_value()) << "K over 245 bytes";
  EXPECT_TRUE(Manager().GetSafetyInfo("{}", std::string(100, 'u')).has_value()) << "K of 216 bytes fits";
}

TEST_F(SafetyManagerTest, FixedKeyTextsMatchTheTool) {
  SafetyManager manager = Manager();
  auto rcs = manager.Encrypt_AES("org.example.pebble");
  ASSERT_TRUE(rcs.has_value());
  // Encrypt_AES is plain AESEncrypt under the configured key and IV. As both are fixed, equal
  // texts give equal results.
  EXPECT_EQ(pqtest::ToolAesEncrypt(*dir, "org.example.pebble", kFixedKey, kFixedIv), *rcs);
  EXPECT_EQ(rcs, manager.Encrypt_AES("org.example.pebble")) << "the same for every request";
  EXPECT_EQ("org.example.pebble", manager.Decrypt_AES(*rcs));
  // The default settings use the fixed key and IV too.
  EXPECT_EQ(rcs, SafetyManager().Encrypt_AES("org.example.pebble"));
}

TEST_F(SafetyManagerTest, EncryptProcessEscapesPlusOnly) {
  SafetyManager manager = Manager();
  // Find a text whose cipher text holds all three special characters.
  std::optional<std::string> found;
  // These texts are at most 10 characters, so each cipher text is a single block whose Base64 ends
  // in "==". The search is really for one holding both '+' and '/'. Key and IV are fixed, so it
  // stops at the same text on each run.
  for (int i = 0; i < 500 && !found; ++i) {
    std::string text = "device-" + std::to_string(i);
    std::string cipher = *manager.Encrypt_AES(text);
    if (cipher.find('+') != std::string::npos && cipher.find('/') != std::string::npos &&
        cipher.find('=') != std::string::npos) {
      found = text;
    }
  }
  ASSERT_TRUE(found.has_value());
  std::string cipher = *manager.Encrypt_AES(*found);
  std::string escaped = manager.EncryptProcess_AES(*found, "ignored").value_or("");
  // In a form-encoded body a bare '+' is read as a space, which would damage the Base64. The '/'
  // and '=' characters stay as they are, as the counts below confirm.
  EXPECT_EQ(Replaced(cipher, '+', "%2B"), escaped);
  EXPECT_EQ(std::string::npos, escaped.find('+'));
  EXPECT_EQ(std::count(cipher.begin(), cipher.end(), '/'), std::count(escaped.begin(), escaped.end(), '/'));
  EXPECT_EQ(std::count(cipher.begin(), cipher.end(), '='), std::count(escaped.begin(), escaped.end(), '='));
  // A different second argument changes nothing, so the result depends on the text alone.
  EXPECT_EQ(escaped, manager.EncryptProcess_AES(*found, "another user"));
}

TEST_F(SafetyManagerTest, GetIvDrawsFromTheSixtyCharacterAlphabet) {
  std::string_view alphabet = SafetyManager::kIvAlphabet;
  EXPECT_EQ(60u, std::set<char>(alphabet.begin(), alphabet.end()).size());
  // Length zero is a valid request: the result is present and empty, not a failure.
  EXPECT_TRUE(SafetyManager::GetIv(0)->empty());
  EXPECT_EQ(16u, SafetyManager::GetIv(16)->size());
  auto many = SafetyManager::GetIv(6000);
  ASSERT_TRUE(many.has_value());
  ASSERT_EQ(6000u, many->size());
  std::set<char> seen;
  // Characters from outside the alphabet fail one by one with their number. With even draws each
  // of the 60 characters is expected about 100 times, so a missing one points to a generator that
  // cannot reach it and not to chance.
  for (auto b : *many) {
    EXPECT_NE(std::string_view::npos, alphabet.find(char(b))) << int(b);
    seen.insert(char(b));
  }
  EXPECT_EQ(60u, seen.size()) << "every character turns up in 6000 draws";
}

}  // namespace
