// The adverts through the automation driver and the command line: the behaviour file and the
// "adBehaviour" command change the behaviour table all or nothing (a refusal names the place
// that is wrong), and "state" shows the facade's workers and the advert screens up.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "ads/KoraAdsManager.h"
#include "ads/desktop/AdBanner.h"
#include "ads/desktop/AdScreen.h"
#include "ads/networks/AdBehaviour.h"
#include "app/GameSetup.h"
#include "engine/Audio.h"
#include "engine/AutomationDriver.h"
#include "engine/GameObject.h"
#include "platform/DesktopHelper.h"
#include "tests/unit/FakeAdWorkers.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pq::AdBehaviours;
using pq::AdFormat;
using pq::AdsPlatform;

// Fake workers that say which network they stand for.
template <class Fake, AdsPlatform Network>
struct Of : Fake {
  using Fake::Fake;
  // The network comes from the template argument, so one fake class can stand for several networks
  // in the same test, as the interstitial fake does below for Unity and for Google. The inherited
  // constructors still take the placement id and the weight.
  AdsPlatform platform() const override { return Network; }
};

// Runs every test on a fresh engine with its own driver, while the behaviour table, the advert
// facade's Instance and the desktop helper are static and outlive both. SetUp and TearDown
// therefore put that shared state back by hand, and a test that changes more of it has to extend
// them.
class AdAutomationTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The table is static, so the reset here gives the defaults to a test even when earlier code
    // in the same process left its own values behind.
    AdBehaviours::Reset();
    engine::Audio::SetBackend(std::make_unique<engine::HeadlessAudio>());
    driver = std::make_unique<engine::AutomationDriver>(E());
  }
  // The order matters: the driver was built on the engine and goes first, then the engine with its
  // objects, and after that the static state those objects could still have used. The base class
  // comes last. The broken-file test also calls this between its cases, so it has to leave
  // everything ready for another SetUp.
  void TearDown() override {
    driver.reset();
    engine_.reset();
    pq::KoraAdsManager::Instance = {};
    pq::DesktopHelper::Instance().Configure({});
    AdBehaviours::Reset();
    EngineTest::TearDown();
  }
  // The common starting point of the in-process tests: they install the game with these options as
  // they are, or add a behaviour file and nothing else.
  pq::GameOptions Options() const {
    pq::GameOptions options;
    options.config = pq::ClientConfig{};
    return options;
  }
  // The command goes through the driver as text, so parsing is tested along with the command
  // itself.
  json Ask(const json& command) { return driver->Handle(command.dump()); }

  pqtest::NoNetworks noNetworks;  // the workers the state test adopts are the only ones
  pqtest::ScratchDir files;
  std::unique_ptr<engine::AutomationDriver> driver;
};

// Covers both ways of addressing the table: "*" in the place of a format reaches all three formats
// of Unity, while naming Pangle's rewarded format must leave Pangle's banner at its default.
TEST_F(AdAutomationTest, TheBehaviourFileIsAppliedBeforeTheGameStartsOrEndsTheRunNamingThePlace) {
  pqtest::WriteBytes(files / "good.json",
                     R"({"Unity": {"*": {"fill": false}}, "Pangle": {"rewarded": {"loadSeconds": 2}}})");
  pq::GameOptions options = Options();
  options.adBehaviourFile = files / "good.json";
  pq::InstallGame(E(), driver.get(), options);
  ASSERT_FALSE(E().quitRequested());
  EXPECT_TRUE(E().scenes().Has("Boot"));
  for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
    EXPECT_FALSE(AdBehaviours::Of(AdsPlatform::Unity, f).fill);
  EXPECT_DOUBLE_EQ(AdBehaviours::Of(AdsPlatform::Pangle, AdFormat::Rewarded).loadSeconds, 2);
  EXPECT_TRUE(AdBehaviours::Of(AdsPlatform::Pangle, AdFormat::Banner).fill) << "what the file leaves stays";

  // The shipped example is a good document too.
  EXPECT_EQ(AdBehaviours::ApplyFile(std::filesystem::path(PQ_ASSETS_DIR) / "config" / "ad-behaviour.example.json"), "");
}

// InstallGame's refusal is read from the engine: a quit request, exit code 2, no Boot scene, and a
// last error that holds both the reason and the file's path.
TEST_F(AdAutomationTest, ABrokenBehaviourFileEndsTheRunWithStatusTwoAndChangesNothing) {
  struct Case {
    const char* name;
    std::string text;  // empty: no file at all
    const char* error;
  } cases[] = {
      {"missing", "", "cannot be read"},
      {"not JSON", "{\"Unity\":", "not valid JSON"},
      {"a wrong value deep inside",
       R"({"Unity": {"banner": {"fill": false}}, "Pangle": {"interstitial": {"loadSeconds": "slow"}}})",
       "Pangle.interstitial.loadSeconds must be a number"},
      {"an unknown network", R"({"Kora": {"*": {"fill": false}}})", "Kora is not an advert network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an engine that has not been asked to quit, or the previous refusal would
    // satisfy the checks. The first call undoes the framework's own SetUp, and the last SetUp is
    // matched by the framework's TearDown, so the pairs stay balanced. The scratch directory is a
    // member and lives on, which is why each case has its own file name.
    TearDown();
    SetUp();
    const std::filesystem::path file = files / (std::string(c.name) + ".json");
    if (!c.text.empty()) pqtest::WriteBytes(file, c.text);
    pq::GameOptions options = Options();
    options.adBehaviourFile = file;
    pq::InstallGame(E(), driver.get(), options);
    EXPECT_TRUE(E().quitRequested());
    EXPECT_EQ(E().exitCode(), 2);
    EXPECT_FALSE(E().scenes().Has("Boot")) << "the game does not start";
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find(c.error), std::string::npos) << errors.back();
    EXPECT_NE(errors.back().find(file.string()), std::string::npos) << "the file is named: " << errors.back();
    // The "wrong value deep inside" case gives this line its force: its Unity banner entry is
    // valid and says false, and the error comes later under Pangle. A loader that applied entries
    // as it read them would leave false here.
    EXPECT_TRUE(AdBehaviours::Of(AdsPlatform::Unity, AdFormat::Banner).fill) << "all or nothing";
  }
}

#ifdef PQ_CLIENT_EXE
// The program itself: the option reaches the game, and a broken file is exit status 2.
TEST_F(AdAutomationTest, TheProgramRefusesABrokenBehaviourFileWithStatusTwo) {
  pqtest::WriteBytes(files / "bad.json", R"({"Applovin": {"rewarded": {"seconds": -5}}})");
  // Standard input is /dev/null, so a program that wrongly accepted the file would meet the end of
  // its commands instead of waiting on the terminal. Standard error goes to a file, where the
  // message is checked afterwards.
  std::string cmd = std::string(PQ_CLIENT_EXE) + " --headless --automation --data-dir " + (files / "data").string() +
                    " --ad-behaviour " + (files / "bad.json").string() + " < /dev/null 2>" +
                    (files / "err.txt").string();
  int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only after a
  // normal exit, so a crash by signal must stop the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::string err = pqtest::ReadBytes(files / "err.txt");
  EXPECT_NE(err.find("Applovin.rewarded.seconds must be at least -1"), std::string::npos) << err;
}
#endif

TEST_F(AdAutomationTest, TheAdBehaviourCommandShowsAndChangesTheTableAllOrNothing) {
  pq::InstallGame(E(), driver.get(), Options());

  json table = Ask({{"cmd", "adBehaviour"}});
  ASSERT_EQ(table["ok"], true) << table;
  EXPECT_EQ(table["behaviour"], AdBehaviours::ToJson());
  EXPECT_EQ(table["behaviour"]["Google"]["interstitial"]["fill"], true);

  // Here "*" stands in the place of the network, so the 250 ms must show up under Unity, which the
  // document never names. The nested braces become JSON objects because each inner pair starts
  // with a string.
  json set = Ask({{"cmd", "adBehaviour"},
                  {"set",
                   {{"Google", {{"interstitial", {{"fill", false}, {"loadSeconds", 1.5}}}}},
                    {"*", {{"rewarded", {{"rewardAfterCloseMs", 250}}}}}}}});
  ASSERT_EQ(set["ok"], true) << set;
  EXPECT_EQ(set["behaviour"]["Google"]["interstitial"]["fill"], false);
  EXPECT_EQ(set["behaviour"]["Google"]["interstitial"]["loadSeconds"], 1.5);
  EXPECT_EQ(set["behaviour"]["Unity"]["rewarded"]["rewardAfterCloseMs"], 250);
  EXPECT_FALSE(AdBehaviours::Of(AdsPlatform::Google, AdFormat::Interstitial).fill);
  EXPECT_EQ(Ask({{"cmd", "adBehaviour"}})["behaviour"], set["behaviour"]) << "the table keeps what was set";

  // The Google half is valid and would turn fill from false back to true. Comparing the whole
  // table with the earlier answer therefore catches a half-applied document as well as a wrong
  // Unity entry.
  json refused =
      Ask({{"cmd", "adBehaviour"},
           {"set", {{"Google", {{"interstitial", {{"fill", true}}}}}, {"Unity", {{"video", {{"fill", false}}}}}}}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_NE(refused["error"].get<std::string>().find("Unity.video is not a format"), std::string::npos) << refused;
  EXPECT_EQ(Ask({{"cmd", "adBehaviour"}})["behaviour"], set["behaviour"]) << "a refused document changes nothing";

  json notObject = Ask({{"cmd", "adBehaviour"}, {"set", json::array()}});
  EXPECT_EQ(notObject["ok"], false);
  EXPECT_TRUE(notObject["error"].is_string());
}

TEST_F(AdAutomationTest, TheStateListsTheWorkersAndTheAdvertsOnScreen) {
  pq::InstallGame(E(), driver.get(), Options());
  json empty = Ask({{"cmd", "state"}})["ads"];
  EXPECT_EQ(empty["workers"]["banner"], json::array()) << "no facade: no workers";
  EXPECT_TRUE(empty["showingBanner"].is_null());
  EXPECT_TRUE(empty["fullScreen"].is_null());
  EXPECT_TRUE(empty["banner"].is_null());

  // Creating the facade by hand lets the test fill its managers with scripted workers, whose
  // readiness and failure counts are then known in advance.
  auto* ads = engine::GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
  auto banner = std::make_shared<Of<pqtest::FakeBannerWorker, AdsPlatform::Pangle>>("pangle-banner", 3);
  pqtest::Adopt(ads->bannerManager, banner);
  auto failing = std::make_shared<Of<pqtest::FakeInterstitialWorker, AdsPlatform::Unity>>("unity-inter", 2);
  failing->script.thenLoad = pqtest::AdScript::Load::Fail;
  // The listed results are used in order before thenLoad applies. The pending third load holds the
  // count at 2; without it the failing default would take over and the worker would go on towards
  // freezing, like the Google one below.
  failing->script.loads = {pqtest::AdScript::Load::Fail, pqtest::AdScript::Load::Fail, pqtest::AdScript::Load::Pending};
  pqtest::Adopt(ads->interstitialManager, failing);  // two failures, then a load that stays open
  auto frozen = std::make_shared<Of<pqtest::FakeInterstitialWorker, AdsPlatform::Google>>("google-inter", 0);
  frozen->script.thenLoad = pqtest::AdScript::Load::Fail;
  pqtest::Adopt(ads->interstitialManager, frozen);  // fails until it freezes
  pqtest::Adopt(ads->rewardManager, std::make_shared<Of<pqtest::FakeRewardWorker, AdsPlatform::Applovin>>("al-r", 1));
  // No banner has been shown through the facade, so the field is set directly to give
  // "showingBanner" a network to report.
  ads->showingBannerWorker = banner;

  json state = Ask({{"cmd", "state"}})["ads"];
  const json& workers = state["workers"];
  EXPECT_EQ(workers["banner"], json::array({{{"network", "Pangle"},
                                             {"placementId", "pangle-banner"},
                                             {"weight", 3},
                                             {"ready", true},
                                             {"frozen", false},
                                             {"failures", 0}}}));
  // The size is asserted first because the next checks index into the array.
  ASSERT_EQ(workers["interstitial"].size(), 2u) << workers;
  EXPECT_EQ(workers["interstitial"][0], json({{"network", "Unity"},
                                              {"placementId", "unity-inter"},
                                              {"weight", 2},
                                              {"ready", false},
                                              {"frozen", false},
                                              {"failures", 2}}));
  EXPECT_EQ(workers["interstitial"][1]["network"], "Google") << "in the manager's order";
  EXPECT_EQ(workers["interstitial"][1]["frozen"], true);
  EXPECT_EQ(workers["interstitial"][1]["failures"], pq::AdsWorkerBase::maxPacingFailCount);
  EXPECT_EQ(workers["rewarded"][0]["network"], "Applovin");
  EXPECT_EQ(workers["rewarded"][0]["ready"], true);
  EXPECT_EQ(state["showingBanner"], "Pangle");

  pq::AdCreative full;
  full.format = AdFormat::Rewarded;
  full.network = "Unity";
  full.title = "New levels";
  full.seconds = 3;
  pq::AdScreen::Show(full, {});
  // The copy keeps the title, so both adverts report "New levels"; the differing networks show
  // that the two entries are not mixed up.
  pq::AdCreative strip = full;
  strip.format = AdFormat::Banner;
  strip.network = "Pangle";
  pq::AdBanner::Show(strip, {});
  Frames(2);
  state = Ask({{"cmd", "state"}})["ads"];
  EXPECT_EQ(state["fullScreen"], json({{"network", "Unity"},
                                       {"format", "rewarded"},
                                       {"title", "New levels"},
                                       {"closable", true},
                                       {"watched", false}}));
  EXPECT_EQ(state["banner"], json({{"network", "Pangle"}, {"title", "New levels"}}));

  // The cast drops the fraction and the extra frame makes up for it, so at least four seconds
  // pass, beyond the advert's three. With a step of 0.03 s, for example, 4 / 0.03 gives 133, and
  // 134 frames last 4.02 s.
  Frames(static_cast<int>(4 / E().fixedStep()) + 1);  // game time stands still; the countdown runs on real time
  state = Ask({{"cmd", "state"}})["ads"];
  EXPECT_EQ(state["fullScreen"]["watched"], true) << "run to its end: " << state;
  // An advert watched to its end is still on screen, so it is closed explicitly, and the banner is
  // hidden separately because the two are shown independently.
  pq::AdScreen::Current()->Close();
  pq::AdBanner::Hide();
  Frames(2);
  state = Ask({{"cmd", "state"}})["ads"];
  EXPECT_TRUE(state["fullScreen"].is_null());
  EXPECT_TRUE(state["banner"].is_null());
}

}  // namespace
