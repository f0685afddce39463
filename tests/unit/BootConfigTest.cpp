// The client configuration the boot scene is built from: the file's members over the
// defaults, refused settings, the server key read from its file, and the command line on top
// (--server, --referrer). A configuration that cannot be used ends the run with status 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "EngineTestSupport.h"
#include "app/GameSetup.h"
#include "core/ClientConfig.h"
#include "core/GameRoot.h"
#include "engine/HeadlessRunner.h"
#include "engine/SceneManager.h"
#include "platform/DesktopHelper.h"

namespace {

using pq::ClientConfig;

// Checks how a client configuration is put together and what becomes of it in the boot scene.
// Every test gets a scratch directory holding a key file. The first test calls the parser
// directly, while the other two write a JSON file and pass it through InstallGame, which either
// registers the scenes or records an error and requests a quit. DesktopHelper is a process-wide
// singleton that InstallGame configures, so the fixture resets it after the engine's own
// tear-down.
class BootConfigTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id keeps test programs running side by side out of each other's files; the
    // removal that follows clears what an earlier process with the same id may have left.
    dir = std::filesystem::temp_directory_path() / ("pq-boot-config-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "keys");
    // The spaces in front and the newline behind are deliberate: the first test expects the bare
    // key, so it fails if the text is not trimmed.
    std::ofstream(dir / "keys" / "rsa_public.b64") << "  TUlJQktleQ==\n";
  }
  void TearDown() override {
    EngineTest::TearDown();
    pq::DesktopHelper::Instance().Configure({});
    std::error_code ec;
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

TEST_F(BootConfigTest, TheFileGoesOverTheDefaultsAndRefusesWhatCannotWork) {
  // The second argument is the directory that relative paths in the document start from, so
  // keys/rsa_public.b64 is found under the scratch directory and not under the working directory.
  auto ok =
      ClientConfig::Parse(R"({"developmentBaseUrl":"http://10.0.0.2:9000","rsaPublicKeyFile":"keys/rsa_public.b64",
    "storeUrl":"https://store.test/pq","googleAndroidClientId":"web-1","googleIssuer":"http://127.0.0.1:5556","analyticsKey":"PQ7DESKTOP2KEY9ABCDE","postTimeoutSeconds":5})",
                          dir);
  ASSERT_TRUE(ok.config) << ok.error;
  EXPECT_EQ(ok.config->net.developmentBaseUrl, "http://10.0.0.2:9000");
  EXPECT_EQ(ok.config->net.productionBaseUrl, ClientConfig{}.net.productionBaseUrl)
      << "an absent member keeps its default";
  EXPECT_EQ(ok.config->net.crypto.rsaPublicKey, "TUlJQktleQ==") << "read from the file, relative to it, trimmed";
  // The document sets no aesKey, so this is the default showing through. Its sixteen characters
  // meet the length rule that the five of "short" break further down.
  EXPECT_EQ(ok.config->net.crypto.aesKey, "7b6ecf7576d63a48");
  EXPECT_EQ(ok.config->storeUrl, "https://store.test/pq");
  EXPECT_EQ(ok.config->googleAndroidClientId, "web-1");
  EXPECT_EQ(ok.config->googleIssuer, "http://127.0.0.1:5556");
  // Shows that the issuer compared above really came from the document, as the default is a
  // different address.
  EXPECT_EQ(ClientConfig{}.googleIssuer, "https://accounts.google.com");
  EXPECT_EQ(ok.config->analyticsKey, "PQ7DESKTOP2KEY9ABCDE");
  EXPECT_EQ(ok.config->net.postTimeoutSeconds, 5);

  // Each row is a whole document with one fault, so the message can be tied to that fault. Only a
  // part of the message is compared, which leaves its remaining wording free to change.
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // a part of the message
  } refused[] = {
      {"not JSON", "{", "not JSON"},
      {"not an object", "[]", "JSON object"},
      {"a misspelt setting", R"({"productionBaseURL":"https://x"})", "unknown setting \"productionBaseURL\""},
      {"a wrong type", R"({"aesKey":7})", "\"aesKey\" must be a text"},
      {"a time-out of zero", R"({"getTimeoutSeconds":0})", "positive number"},
      {"a short AES key", R"({"aesKey":"short"})", "aesKey must be 16 bytes"},
      {"an address without scheme", R"({"productionBaseUrl":"api.example"})", "productionBaseUrl"},
      {"a missing key file", R"({"rsaPublicKeyFile":"keys/none.b64"})", "cannot read the server's public key"},
      {"both key forms", R"({"rsaPublicKey":"AAAA","rsaPublicKeyFile":"keys/rsa_public.b64"})", "not both"},
      {"an issuer without scheme", R"({"googleIssuer":"accounts.google.com"})", "googleIssuer must start with"},
      {"a short analytics key", R"({"analyticsKey":"ABC"})", "analyticsKey must be 20 upper-case letters and digits"},
      {"a lower-case analytics key", R"({"analyticsKey":"pq7desktop2key9abcde"})", "analyticsKey must be 20"},
  };
  for (auto& c : refused) {
    auto load = ClientConfig::Parse(c.text, dir);
    EXPECT_FALSE(load.config) << c.name;
    EXPECT_NE(load.error.find(c.error), std::string::npos) << c.name << ": " << load.error;
  }
  EXPECT_FALSE(ClientConfig::FromFile(dir / "absent.json").config);
}

TEST_F(BootConfigTest, TheCommandLineGoesOnTopAndTheBootSceneCarriesTheResult) {
  // Sets installReferrer but no server address: the first must lose to the command line, and the
  // server given there has only defaults to replace.
  std::ofstream(dir / "client.json") << R"({"rsaPublicKeyFile":"keys/rsa_public.b64","installReferrer":"from-file",
    "privacyUrl":"https://privacy.test","storeUrl":"https://store.test"})";
  engine::RunOptions run;
  run.server = "http://127.0.0.1:9";
  run.config = (dir / "client.json").string();
  run.lang = 1;
  run.dataDir = (dir / "data").string();
  run.headless = true;
  pq::GameOptions options = pq::GameOptionsOf(run, "from-command-line");
  pq::InstallGame(E(), nullptr, options);
  // A refused configuration requests a quit and registers no boot scene, so going on would only
  // produce misleading failures.
  ASSERT_FALSE(E().quitRequested());
  ASSERT_TRUE(E().scenes().Has("Boot"));
  ASSERT_TRUE(E().scenes().Has("HomeScene"));

  const pq::DesktopHelperSettings& helper = pq::DesktopHelper::Instance().settings();
  EXPECT_EQ(helper.installReferrer, "from-command-line");
  EXPECT_EQ(helper.storeUrl, "https://store.test");
  EXPECT_EQ(helper.dataDir, dir / "data");
  EXPECT_FALSE(helper.openUrls) << "headless runs open nothing";

  E().scenes().LoadScene("Boot");
  // The scene's objects are looked up only after a frame has run, since LoadScene is not relied on
  // to build them inside the call.
  Frames(1);
  pq::GameRoot* root = pq::GameRoot::Instance;
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->netManager.alive());
  EXPECT_EQ(root->netManager->settings.productionBaseUrl, "http://127.0.0.1:9");
  EXPECT_EQ(root->netManager->URL(), "http://127.0.0.1:9") << "--server replaces both addresses";
  EXPECT_EQ(root->netManager->settings.crypto.rsaPublicKey, "TUlJQktleQ==");
  EXPECT_EQ(root->config.privacyUrl, "https://privacy.test");
  EXPECT_EQ(root->firstRunLang, 1);
  EXPECT_TRUE(root->isLocal);
  EXPECT_EQ(root->icons.size(), 3u);
  EXPECT_TRUE(engine::GameObject::Find("LevelScene")) << "the boot scene hosts the facade's popups";
  EXPECT_TRUE(engine::GameObject::Find("TopCanvas"));
}

TEST_F(BootConfigTest, AConfigurationThatCannotBeReadEndsTheRunWithStatusTwo) {
  std::ofstream(dir / "bad.json") << R"({"aesIv":"too-short"})";
  pq::GameOptions options;
  // Only the file is named and the other options keep their defaults, so the refusal can come from
  // nothing but the file's nine-byte aesIv.
  options.configFile = dir / "bad.json";
  pq::InstallGame(E(), nullptr, options);
  EXPECT_TRUE(E().quitRequested());
  EXPECT_EQ(E().exitCode(), 2);
  EXPECT_FALSE(E().scenes().Has("Boot"));
  // Must stay fatal, because front() on an empty list is undefined.
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("aesIv must be 16 bytes"), std::string::npos) << errors.front();
}

}  // namespace
