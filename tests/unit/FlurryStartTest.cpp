// The analytics start-up: FlurryStart, enabled, starts the analytics with its configuration and
// key; the session and each event are one JSON line in the data directory, the key kept only
// by its last 4 characters; a key of the wrong shape is refused and nothing is written; a data
// directory that cannot be written is said once in the log and the game goes on. The boot
// scene starts them with the client configuration's key.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "ads/FlurryStart.h"
#include "ads/KoraAdsManager.h"
#include "ads/analytics/FlurrySdk.h"
#include "ads/desktop/AdScreen.h"
#include "ads/networks/DesktopAdService.h"
#include "app/BootScene.h"
#include "core/GameRoot.h"
#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "platform/DesktopHelper.h"

namespace {

using nlohmann::json;
using pq::FlurrySdk;

constexpr const char* kKey = "PQ7DESKTOP2KEY9AB3CD";

// Gives each test its own data directory and a stopped FlurrySdk, whose state is process-wide. The
// tests judge the result by the file analytics.jsonl read back from disk and by the `errors` list
// of the engine fixture.
class FlurryStartTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FlurrySdk::Reset();
    // The process id and test name keep parallel runs and neighbouring tests apart; a leftover of
    // the same name is deleted next.
    dir = std::filesystem::temp_directory_path() / ("pq-flurry-" + std::to_string(getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    // The folder is only named here, not created, so a test that finds the file also shows that
    // the code under test made the folder.
    UseDataDir(dir / "data");
  }
  void TearDown() override {
    // The engine goes first, so its objects are destroyed while the root, the advert facade and
    // the data directory they may use are still set. The directory is deleted only after the
    // helper has been pointed away from it.
    engine_.reset();
    pq::GameRoot::Instance = nullptr;
    pq::KoraAdsManager::Instance = {};
    FlurrySdk::Reset();
    pq::DesktopHelper::Instance().Configure({});
    std::filesystem::remove_all(dir);
    EngineTest::TearDown();
  }
  static void UseDataDir(const std::filesystem::path& data) {
    pq::DesktopHelperSettings settings;
    settings.dataDir = data;
    pq::DesktopHelper::Instance().Configure(std::move(settings));
  }
  std::string FileText() const {
    // A file that does not exist reads as empty text, so Lines then returns an empty list and a
    // size check reports the failure.
    std::ifstream in(dir / "data" / "analytics.jsonl");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<json> Lines() const {
    std::vector<json> lines;
    std::istringstream in(FileText());
    // parse throws on a line that is not complete JSON, so reading the file also checks that each
    // record sits on one line of its own.
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }

  pqtest::NoNetworks noNetworks;  // the boot scene's advert facade starts no network here
  std::filesystem::path dir;
};

TEST_F(FlurryStartTest, TheSessionLineCarriesTheConfigurationAndEventsAreAppended) {
  auto* start = engine::GameObject::Create("FlurryStart")->AddComponent<pq::FlurryStart>(kKey);
  EXPECT_EQ(start->FLURRY_API_KEY, kKey);
  ASSERT_TRUE(FlurrySdk::started()) << "started by the enable hook";
  EXPECT_TRUE(FlurrySdk::config().crashReporting);
  EXPECT_FALSE(FlurrySdk::config().messagingListener);

  FlurrySdk::LogEvent("level_start", {{"level", "3"}});
  FlurrySdk::LogEvent("ad_watched");
  // Enabled again, or a second component: the analytics are started once per process.
  start->SetEnabled(false);
  // Fires the enable hook a second time on the same component. The other component below carries a
  // different key, so a restart would add a session line and break the count of three.
  start->SetEnabled(true);
  engine::GameObject::Create("Another")->AddComponent<pq::FlurryStart>("ZZZZZZZZZZZZZZZZZZZZ");

  std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 3u) << FileText();
  const json& session = lines[0];
  EXPECT_EQ(session["type"], "session");
  EXPECT_EQ(session["key"], "B3CD") << "the last 4 characters only";
  EXPECT_EQ(session["config"], json::parse(R"({"crashReporting": true, "logging": true, "logLevel": "verbose",
                                              "messaging": true, "messagingListener": false})"));
  const std::string time = session["time"];
  // 20 characters is the length of a UTC time to the second such as 2030-01-02T03:04:05Z: 10 for
  // the date, 1 for the T, 8 for the time and 1 for the Z.
  EXPECT_EQ(time.size(), 20u) << time;
  EXPECT_EQ(time.substr(0, 2), "20") << time;
  EXPECT_EQ(time.back(), 'Z') << time;
  EXPECT_EQ(FileText().find(kKey), std::string::npos) << "the whole key is never written";

  EXPECT_EQ(lines[1]["type"], "event");
  EXPECT_EQ(lines[1]["name"], "level_start");
  EXPECT_EQ(lines[1]["parameters"], json::parse(R"({"level": "3"})"));
  EXPECT_EQ(lines[2]["name"], "ad_watched");
  // An event logged without parameters still carries the field, as an empty object, so a reader of
  // the file need not handle its absence.
  EXPECT_EQ(lines[2]["parameters"], json::object());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(FlurryStartTest, TheAdvertsShownAreRecordedWithTheirNetworkAndFormat) {
  pqtest::NoNetworks noNetworks;
  // The headless backend lets the advert screen run without a sound device.
  engine::Audio::SetBackend(std::make_unique<engine::HeadlessAudio>());
  engine::GameObject::Create("FlurryStart")->AddComponent<pq::FlurryStart>(kKey);
  engine::GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
  // The source answers inside the call with a ready advert lasting 1 second, so no network is
  // involved and the length is known to the test.
  pq::DesktopAdService::SetSource({[](pq::AdFormat format, pq::AdsPlatform, auto done) {
                                     auto ad = std::make_shared<pq::DesktopAd>();
                                     ad->creative.title = "New levels";
                                     ad->creative.seconds = 1;
                                     done({pq::HouseAdOutcome::Loaded, ad, ""});
                                   },
                                   {}});
  std::shared_ptr<const pq::DesktopAd> ad;
  pq::DesktopAdService::Load(pq::AdsPlatform::Unity, pq::AdFormat::Rewarded, [&](pq::DesktopAdLoad r) { ad = r.ad; });
  // Time has to pass before the load result is relied on; the ASSERT below then confirms that the
  // callback delivered the advert.
  E().Advance(1);
  ASSERT_TRUE(ad);
  pq::DesktopAdService::ShowFullScreen(pq::AdsPlatform::Unity, pq::AdFormat::Rewarded, ad, {});
  E().Advance(1.5);  // real time, while the advert holds game time
  ASSERT_NE(pq::AdScreen::Current(), nullptr);
  // Closed after 1.5 seconds, beyond the advert's 1 second. The test therefore expects ad_watched
  // as well as ad_impression, after the session line: three lines in all.
  pq::AdScreen::Current()->Close();

  std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 3u) << FileText();
  const json shown = {{"network", "Unity"}, {"format", "rewarded"}};
  EXPECT_EQ(lines[1]["name"], "ad_impression");
  EXPECT_EQ(lines[1]["parameters"], shown);
  EXPECT_EQ(lines[2]["name"], "ad_watched");
  EXPECT_EQ(lines[2]["parameters"], shown);
  pqtest::ResetAdvertising();
}

TEST_F(FlurryStartTest, AKeyOfTheWrongShapeIsRefusedAndNothingIsWritten) {
  // Each key breaks the rule in one way: 19 characters, 21 characters, lower case, a hyphen, and a
  // last letter outside ASCII. That last one is 20 characters long but 21 bytes in UTF-8.
  for (const char* key : {"PQ7DESKTOP2KEY9AB3C", "PQ7DESKTOP2KEY9AB3CDE", "pq7desktop2key9ab3cd",
                          "PQ7DESKTOP-KEY9AB3CD", "PQ7DESKTOP2KEY9AB3C\xC3\x89"}) {
    SCOPED_TRACE(key);
    // Cleared for each key, so the size check below means one message per refused key and not a
    // running total.
    errors.clear();
    engine::GameObject* go = engine::GameObject::Create("FlurryStart");
    go->AddComponent<pq::FlurryStart>(key);
    EXPECT_FALSE(FlurrySdk::started());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("20 upper-case letters and digits"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find(key), std::string::npos) << "the refused key stays out of the log";
    // Logging while the analytics are not started must do nothing; the check after the loop that
    // no file exists covers this call too.
    FlurrySdk::LogEvent("level_start");
    engine::Destroy(go);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "analytics.jsonl"));

  // No key at all: no analytics, and nothing to complain about.
  errors.clear();
  engine::GameObject::Create("FlurryStart")->AddComponent<pq::FlurryStart>("");
  EXPECT_FALSE(FlurrySdk::started());
  EXPECT_TRUE(errors.empty()) << errors.front();
  FlurrySdk::LogEvent("level_start");
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "analytics.jsonl"));
}

TEST_F(FlurryStartTest, ADataDirectoryThatCannotBeWrittenIsLoggedOnceAndHarmless) {
  // A directory below a plain file can never be made, whoever runs the test.
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "plain-file") << "x";
  // Repoints the helper before the component is created, since the session line is written as soon
  // as the analytics start.
  UseDataDir(dir / "plain-file" / "data");
  engine::GameObject::Create("FlurryStart")->AddComponent<pq::FlurryStart>(kKey);
  EXPECT_TRUE(FlurrySdk::started()) << "the key is good; only the file is out of reach";
  // Together with the session line this makes four records that cannot be written, against the
  // single error expected below.
  for (int i = 0; i < 3; ++i) FlurrySdk::LogEvent("level_start", {{"level", std::to_string(i)}});
  Frames(2);
  ASSERT_EQ(errors.size(), 1u) << "once, not per line";
  EXPECT_NE(errors[0].find("cannot write"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("plain-file"), std::string::npos) << errors[0];
}

TEST_F(FlurryStartTest, TheBootSceneStartsTheAnalyticsWithTheConfigurationsKey) {
  pq::ClientConfig config;
  config.net.productionBaseUrl = config.net.developmentBaseUrl = "http://127.0.0.1:9";
  config.analyticsKey = kKey;
  // Checked before the scene is registered, so that a configuration the client would reject fails
  // here and not as a missing object later.
  ASSERT_EQ(pq::ClientConfig::Validate(config), "");
  pq::RegisterBootScene(E().scenes(), config, pq::BootSceneSettings{}, 0);
  E().scenes().LoadScene("Boot");
  // One frame lets the loaded scene come up before its object is looked for.
  Frames(1);
  engine::GameObject* go = engine::GameObject::Find("FlurryStart");
  ASSERT_TRUE(go);
  EXPECT_EQ(go->GetComponent<pq::FlurryStart>()->FLURRY_API_KEY, kKey);
  ASSERT_TRUE(FlurrySdk::started());
  std::vector<json> lines = Lines();
  // A single line means the boot scene started the analytics once and logged no event of its own
  // by then.
  ASSERT_EQ(lines.size(), 1u) << FileText();
  EXPECT_EQ(lines[0]["key"], "B3CD");
}

}  // namespace
