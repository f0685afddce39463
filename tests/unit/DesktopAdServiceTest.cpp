// The desktop ad service behind the networks' stand-ins: every load answers once and later,
// as the network's behaviour says (latency, no fill, load error) or else as the source does;
// a full-screen show tells its network what happened in order (shown, the reward, the close),
// fails alone when it cannot be shown, closes early or announces the reward late on request;
// a banner is taken down only by the network that put it up. The behaviour document is
// applied all or nothing.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "ads/KoraAdsManager.h"
#include "ads/desktop/AdBanner.h"
#include "ads/desktop/AdScreen.h"
#include "ads/networks/AdBehaviour.h"
#include "ads/networks/DesktopAdService.h"
#include "engine/Audio.h"

namespace {

using nlohmann::json;
using pq::AdBehaviours;
using pq::AdFormat;
using pq::AdsPlatform;
using pq::DesktopAdLoad;
using pq::DesktopAdService;
using pq::HouseAdOutcome;

// Drives the ad service with a stub source in place of real adverts and records what it reports
// back. A load goes from the service to SourceAnswer unless the network's behaviour settles it
// first, and the answer arrives on a later frame. A show then puts up the single current screen or
// banner, and its notices and impressions collect in the fixture's lists. Source, behaviours and
// manager instance are static state, so tear-down clears them after dropping the engine.
class DesktopAdServiceTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Audio::SetBackend(std::make_unique<engine::HeadlessAudio>());
    engine::GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
    // Answers before the load call returns, the hardest case for the service: together with the
    // check in LoadOne it proves that the service itself puts the answer off to a later frame.
    DesktopAdService::SetSource({[this](AdFormat format, AdsPlatform, std::function<void(DesktopAdLoad)> done) {
                                   ++sourceLoads;
                                   done(SourceAnswer(format));  // inside the call, as a cache would
                                 },
                                 [this](const pq::DesktopAd& ad) { impressions.push_back(ad.record.adId); }});
  }
  void TearDown() override {
    engine_.reset();
    pq::KoraAdsManager::Instance = {};
    // The installed source captures this fixture, so it must not outlive the test.
    DesktopAdService::Reset();
    AdBehaviours::Reset();
    EngineTest::TearDown();
  }
  DesktopAdLoad SourceAnswer(AdFormat format) {
    // Unsuccessful answers carry no advert but do carry a reason, which the load test requires to
    // reach the caller.
    if (sourceOutcome != HouseAdOutcome::Loaded) return {sourceOutcome, nullptr, "the source's own reason"};
    auto ad = std::make_shared<pq::DesktopAd>();
    ad->creative.format = format;
    ad->creative.title = "Pebble Quest: the forest levels";
    // The waits in the show test rest on these two figures: 3.2 seconds outlasts the advert, and
    // 2.1 seconds passes the point where it may be closed.
    ad->creative.seconds = 3;
    ad->creative.closableAfter = 2;
    ad->creative.clickThrough = "http://127.0.0.1/promo";
    ad->record.adId = "house-1";
    return {HouseAdOutcome::Loaded, ad, ""};
  }
  // The division is cut to whole steps, so one more is added to keep the wait from falling short.
  void Seconds(double s) { Frames(static_cast<int>(s / E().fixedStep()) + 1); }

  // Loads one advert and steps frames until it answers (at most `limit` seconds).
  std::optional<DesktopAdLoad> LoadOne(AdsPlatform network, AdFormat format, double limit = 2) {
    std::optional<DesktopAdLoad> result;
    int answers = 0;
    DesktopAdService::Load(network, format, [&](DesktopAdLoad r) {
      ++answers;
      result = std::move(r);
    });
    EXPECT_FALSE(result) << "never inside the call";
    for (int i = 0; i < static_cast<int>(limit / E().fixedStep()) && !result; ++i) Frames(1);
    // A few frames more give a wrong second answer the chance to arrive and be counted.
    Frames(3);
    // No answer at all is allowed here; the caller sees it as an empty result and decides whether
    // that is a failure.
    EXPECT_LE(answers, 1);
    return result;
  }

  // The callbacks are matched by position, so their order must follow the members of
  // FullScreenNotices. The flag of the close becomes two different texts, which lets one list
  // comparison check both order and outcome.
  pq::FullScreenNotices Record() {
    return {[this] { notices.push_back("shown"); }, [this] { notices.push_back("clicked"); },
            [this] { notices.push_back("rewarded"); },
            [this](bool watched) { notices.push_back(watched ? "closed watched" : "closed early"); },
            [this](const std::string& why) { notices.push_back("failed: " + why); }};
  }

  pqtest::NoNetworks noNetworks;  // only the service is under test
  HouseAdOutcome sourceOutcome = HouseAdOutcome::Loaded;
  int sourceLoads = 0;
  std::vector<std::string> impressions, notices;
};

TEST_F(DesktopAdServiceTest, ALoadAnswersOnceAfterItsLatencyAsTheBehaviourOrTheSourceSays) {
  // A behaviour that scripts a failure must answer without asking the source, which asksSource
  // checks through the call count; an empty behaviour passes the source's own outcome on.
  struct Case {
    const char* name;
    json behaviour;
    HouseAdOutcome source;
    HouseAdOutcome expected;
    bool asksSource;
  };
  const Case cases[] = {
      {"filled", json::object(), HouseAdOutcome::Loaded, HouseAdOutcome::Loaded, true},
      {"no fill", {{"fill", false}}, HouseAdOutcome::Loaded, HouseAdOutcome::NoFill, false},
      {"load error", {{"loadError", true}}, HouseAdOutcome::Loaded, HouseAdOutcome::Failed, false},
      {"source without fill", json::object(), HouseAdOutcome::NoFill, HouseAdOutcome::NoFill, true},
      {"source failing", json::object(), HouseAdOutcome::Failed, HouseAdOutcome::Failed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Behaviours persist and a new document is laid over them: without the reset, the "no fill"
    // row would still hold when "load error" runs.
    AdBehaviours::Reset();
    ASSERT_EQ(AdBehaviours::Apply({{"Pangle", {{"rewarded", c.behaviour}}}}), "");
    sourceOutcome = c.source;
    sourceLoads = 0;
    std::optional<DesktopAdLoad> r = LoadOne(AdsPlatform::Pangle, AdFormat::Rewarded);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, c.expected) << r->message;
    EXPECT_EQ(sourceLoads, c.asksSource ? 1 : 0);
    if (c.expected == HouseAdOutcome::Loaded) {
      ASSERT_TRUE(r->ad);
      // SourceAnswer leaves the network unset, so the label can only have been added by the
      // service.
      EXPECT_EQ(r->ad->creative.network, "Pangle") << "labelled with the network that loaded it";
      EXPECT_EQ(r->ad->creative.format, AdFormat::Rewarded);
    } else {
      EXPECT_FALSE(r->ad);
      EXPECT_FALSE(r->message.empty());
    }
  }

  // The latency is game time: nothing before it has run, the answer soon after.
  AdBehaviours::Reset();
  sourceOutcome = HouseAdOutcome::Loaded;
  AdBehaviours::Of(AdsPlatform::Unity, AdFormat::Interstitial).loadSeconds = 1.0;
  std::optional<DesktopAdLoad> late;
  DesktopAdService::Load(AdsPlatform::Unity, AdFormat::Interstitial, [&](DesktopAdLoad r) { late = r; });
  // The two waits stand on either side of the one-second latency: 0.9 is too short, and 0.2 more
  // brings at least 1.1.
  Seconds(0.9);
  EXPECT_FALSE(late);
  Seconds(0.2);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->outcome, HouseAdOutcome::Loaded);

  // Without a source every load fails, with a reason.
  DesktopAdService::SetSource({});
  std::optional<DesktopAdLoad> none = LoadOne(AdsPlatform::Google, AdFormat::Banner);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->outcome, HouseAdOutcome::Failed);
  EXPECT_NE(none->message.find("source"), std::string::npos) << none->message;
}

TEST_F(DesktopAdServiceTest, AFullScreenShowTellsItsNetworkWhatHappenedInOrder) {
  auto loaded = [&](AdsPlatform network, AdFormat format) {
    std::optional<DesktopAdLoad> r = LoadOne(network, format);
    return r ? r->ad : nullptr;
  };

  // Watched to its end: the reward while it is up, then the close; the impression once.
  std::shared_ptr<const pq::DesktopAd> ad = loaded(AdsPlatform::Applovin, AdFormat::Rewarded);
  ASSERT_TRUE(ad);
  DesktopAdService::ShowFullScreen(AdsPlatform::Applovin, AdFormat::Rewarded, ad, Record());
  EXPECT_EQ(pq::AdScreen::Current(), nullptr) << "put up on a later frame";
  Frames(2);
  pq::AdScreen* screen = pq::AdScreen::Current();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->creative().network, "Applovin");
  screen->Click();
  // Runs past the advert's three seconds while it is still up, so the reward has to come before
  // the test closes the screen.
  Seconds(3.2);
  EXPECT_EQ(notices, (std::vector<std::string>{"shown", "clicked", "rewarded"}));
  screen->Close();
  EXPECT_EQ(notices.back(), "closed watched");
  EXPECT_EQ(impressions, std::vector<std::string>{"house-1"});

  // Closed early by the scripted viewer: no reward.
  notices.clear();
  AdBehaviours::Of(AdsPlatform::Applovin, AdFormat::Rewarded).closeEarly = true;
  DesktopAdService::ShowFullScreen(AdsPlatform::Applovin, AdFormat::Rewarded, ad, Record());
  // The test never calls Close here: the behaviour has to take the screen down within the four
  // seconds.
  Seconds(4);
  EXPECT_EQ(notices, (std::vector<std::string>{"shown", "closed early"}));
  EXPECT_EQ(pq::AdScreen::Current(), nullptr);

  // A late reward: announced 200 ms of game time after the close, not before.
  notices.clear();
  // Assigning a default first drops closeEarly from the previous part, which would otherwise end
  // this show before the reward is earned.
  AdBehaviours::Of(AdsPlatform::Applovin, AdFormat::Rewarded) = {};
  AdBehaviours::Of(AdsPlatform::Applovin, AdFormat::Rewarded).rewardAfterCloseMs = 200;
  DesktopAdService::ShowFullScreen(AdsPlatform::Applovin, AdFormat::Rewarded, ad, Record());
  Frames(2);
  Seconds(3.2);
  ASSERT_NE(pq::AdScreen::Current(), nullptr);
  pq::AdScreen::Current()->Close();
  EXPECT_EQ(notices, (std::vector<std::string>{"shown", "closed watched"}));
  // The delay is 0.2 seconds: 0.15 must still be silent, and a further 0.1 carries the wait past
  // it.
  Seconds(0.15);
  EXPECT_EQ(notices.size(), 2u) << "not yet";
  Seconds(0.1);
  EXPECT_EQ(notices.back(), "rewarded");

  // Cannot be shown: the failure alone.
  struct Failure {
    const char* name;
    bool showFail;
    bool withAd;
    bool otherUp;
  };
  for (Failure f : {Failure{"scripted", true, true, false}, Failure{"nothing loaded", false, false, false},
                    Failure{"another advert up", false, true, true}}) {
    SCOPED_TRACE(f.name);
    notices.clear();
    // Written on every pass, so the scripted failure of the first row does not leak into the next
    // two.
    AdBehaviours::Of(AdsPlatform::Unity, AdFormat::Interstitial).showFail = f.showFail;
    std::shared_ptr<const pq::DesktopAd> inter =
        f.withAd ? loaded(AdsPlatform::Unity, AdFormat::Interstitial) : nullptr;
    if (f.otherUp) {
      // Shown with empty notices, so that whatever lands in the list belongs to the second,
      // refused show.
      DesktopAdService::ShowFullScreen(AdsPlatform::Unity, AdFormat::Interstitial, inter, {});
      Frames(2);
      ASSERT_NE(pq::AdScreen::Current(), nullptr);
    }
    DesktopAdService::ShowFullScreen(AdsPlatform::Unity, AdFormat::Interstitial, inter, Record());
    Frames(2);
    ASSERT_EQ(notices.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(notices[0].rfind("failed: ", 0), 0u) << notices[0];
    if (f.otherUp) {
      // Waits out the two seconds before the advert may be closed, then takes it down so that no
      // screen is left up.
      Seconds(2.1);
      pq::AdScreen::Current()->Close();
      Frames(1);
    }
  }
}

TEST_F(DesktopAdServiceTest, ABannerIsTakenDownOnlyByTheNetworkThatPutItUp) {
  std::optional<DesktopAdLoad> a = LoadOne(AdsPlatform::Google, AdFormat::Banner);
  std::optional<DesktopAdLoad> b = LoadOne(AdsPlatform::Unity, AdFormat::Banner);
  ASSERT_TRUE(a && a->ad && b && b->ad);
  DesktopAdService::ShowBanner(AdsPlatform::Google, a->ad, {});
  EXPECT_TRUE(DesktopAdService::BannerShown(AdsPlatform::Google));
  DesktopAdService::HideBanner(AdsPlatform::Unity);
  EXPECT_TRUE(DesktopAdService::BannerShown(AdsPlatform::Google)) << "not Unity's to hide";
  // There is one banner place for all networks, so Unity's banner pushes Google's out without a
  // hide call.
  DesktopAdService::ShowBanner(AdsPlatform::Unity, b->ad, {});
  EXPECT_FALSE(DesktopAdService::BannerShown(AdsPlatform::Google)) << "replaced";
  ASSERT_NE(pq::AdBanner::Current(), nullptr);
  EXPECT_EQ(pq::AdBanner::Current()->creative().network, "Unity");
  DesktopAdService::HideBanner(AdsPlatform::Unity);
  Frames(1);
  EXPECT_EQ(pq::AdBanner::Current(), nullptr);
  // One impression for each banner put up, Google's and then Unity's; the refused hide added none.
  EXPECT_EQ(impressions.size(), 2u);
}

// Runs without the fixture, so it has to reset the shared behaviours itself, at the start and
// again at the end.
TEST(AdBehavioursTest, ADocumentAppliesWholeOrNotAtAll) {
  AdBehaviours::Reset();
  // A "*" stands for every network or every format, and the entries add up: Google's banner takes
  // 0.1 from the outer pair, while IronSource's interstitial loses its fill through the inner one.
  ASSERT_EQ(AdBehaviours::Apply(json::parse(R"({"*": {"*": {"loadSeconds": 0.1}},
      "IronSource": {"rewarded": {"rewardAfterCloseMs": 200}, "*": {"fill": false}}})")),
            "");
  EXPECT_DOUBLE_EQ(AdBehaviours::Of(AdsPlatform::Google, AdFormat::Banner).loadSeconds, 0.1);
  EXPECT_FALSE(AdBehaviours::Of(AdsPlatform::IronSource, AdFormat::Interstitial).fill);
  EXPECT_DOUBLE_EQ(AdBehaviours::Of(AdsPlatform::IronSource, AdFormat::Rewarded).rewardAfterCloseMs, 200);
  EXPECT_TRUE(AdBehaviours::Of(AdsPlatform::Google, AdFormat::Rewarded).fill);
  // The banner was never named in the document, yet the output lists it with the value it got
  // through "*".
  EXPECT_EQ(AdBehaviours::ToJson()["IronSource"]["banner"]["fill"], false);

  struct Bad {
    const char* text;
    const char* names;
  };
  // Each text is valid JSON and is refused for its content; the message must give the path to the
  // offending member. In the row with two networks, Google's loadSeconds of 1 is acceptable and
  // only Unity's -2 is not, which the check after the loop relies on.
  for (Bad bad : {Bad{R"([1])", "not a JSON object"}, Bad{R"({"Nowhere": {}})", "Nowhere"},
                  Bad{R"({"Unity": {"video": {}}})", "Unity.video"},
                  Bad{R"({"Unity": {"banner": {"fill": "no"}}})", "Unity.banner.fill"},
                  Bad{R"({"Google": {"banner": {"loadSeconds": 1}}, "Unity": {"*": {"loadSeconds": -2}}})",
                      "Unity.*.loadSeconds"},
                  Bad{R"({"Pangle": {"rewarded": {"speed": 2}}})", "Pangle.rewarded.speed"}}) {
    const std::string error = AdBehaviours::Apply(json::parse(bad.text));
    EXPECT_NE(error.find(bad.names), std::string::npos) << bad.text << " gave: " << error;
  }
  EXPECT_DOUBLE_EQ(AdBehaviours::Of(AdsPlatform::Google, AdFormat::Banner).loadSeconds, 0.1)
      << "a refused document changes nothing, not even its good part";
  AdBehaviours::Reset();
}

}  // namespace
