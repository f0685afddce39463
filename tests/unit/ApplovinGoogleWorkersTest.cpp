// The Applovin and Google workers over their networks' desktop stand-ins and the desktop ad
// service, with a test source of adverts: what each load, show and hide asks of the network,
// and which of its notices becomes which outcome. Loads that fail retry at once and count;
// a full-screen advert's outcome comes 500 ms of game time after it closes or fails (a reward
// announced after the close still pays); the Applovin banner loads afresh on every hide, the
// Google one is shown again as it is, and is made anew once the page of a click is closed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeAdWorkers.h"
#include "ads/KoraAdsManager.h"
#include "ads/desktop/AdBanner.h"
#include "ads/desktop/AdScreen.h"
#include "ads/networks/AdBehaviour.h"
#include "ads/networks/DesktopAdService.h"
#include "ads/networks/DesktopSdk.h"
#include "ads/networks/NetworkSdks.h"
#include "ads/workers/ApplovinWorkers.h"
#include "ads/workers/GoogleBannerWorker.h"
#include "ads/workers/GoogleWorkers.h"
#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"

namespace {

using pq::AdBehaviours;
using pq::AdFormat;
using pq::AdsConfig;
using pq::AdsPlatform;
using pq::ApplovinSdk;
using pq::KoraAdError;

// Start returns well before this much game time has passed, so a test can look at its workers
// while they are still not ready. Waits of kLoad + 0.1 leave a few frames for the answer to land.
constexpr double kLoad = 0.25;  // every load's latency in these tests, in game seconds

// Puts a real KoraAdsManager with both networks' workers on top of a test source of adverts. A
// test sets AdBehaviours and fill first, then calls Start, which makes the workers and sets their
// first loads going. After that it moves time on and reads the workers, the desktop service and
// the asked counts.
class AdNetworkTest : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Audio::SetBackend(std::make_unique<engine::HeadlessAudio>());
    pqtest::ResetAdvertising();
    for (AdsPlatform n : {AdsPlatform::Applovin, AdsPlatform::Google})
      for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
        AdBehaviours::Of(n, f).loadSeconds = kLoad;
    // The component belongs to its game object and so to the engine; ads is a plain pointer that
    // must not be used once the engine is gone.
    ads = engine::GameObject::Create("KoraAdsManager")->AddComponent<pq::KoraAdsManager>();
    pq::RegisterApplovinWorkers(ads->bannerManager, ads->interstitialManager, ads->rewardManager);
    pq::RegisterGoogleWorkers(ads->bannerManager, ads->interstitialManager, ads->rewardManager);
    pq::DesktopAdSource source;
    // A load made to fail by loadError never gets here, so asked counts only the loads that the
    // source itself answered, filled or not. The answer is given inside the call; the latency has
    // been spent before it.
    source.load = [this](AdFormat format, AdsPlatform network, std::function<void(pq::DesktopAdLoad)> done) {
      ++asked[{network, format}];
      if (!fill) return done({pq::HouseAdOutcome::NoFill, nullptr, "nothing to show"});
      auto ad = std::make_shared<pq::DesktopAd>();
      ad->creative.format = format;
      ad->creative.network = pq::ToString(network);
      ad->creative.title = "Pebble Quest: new levels";
      // The full-screen test leans on these two lengths: 1.2 s is past the end, while 0.6 s is
      // past the closing wait but short of the end.
      ad->creative.seconds = 1;
      ad->creative.closableAfter = 0.5;
      ad->creative.clickThrough = "http://127.0.0.1/promo";  // never opened: the tests are headless
      // The count was raised above, so the first advert of a network and format is "house-1" and a
      // reload gets an id of its own.
      ad->record.adId = "house-" + std::to_string(asked[{network, format}]);
      done({pq::HouseAdOutcome::Loaded, std::move(ad), ""});
    };
    pq::DesktopAdService::SetSource(std::move(source));
  }
  // The order matters: workers first, then the engine, then the static Instance, which would
  // otherwise outlast the manager it refers to. The base class comes last and finds the engine
  // already gone.
  void TearDown() override {
    // The workers go while the engine still runs: a banner they hold comes down with them.
    ads->bannerManager.workers.clear();
    ads->interstitialManager.workers.clear();
    ads->rewardManager.workers.clear();
    // The manager keeps this reference apart from its list, so clearing the lists alone could
    // leave a shown banner's worker referred to.
    ads->showingBannerWorker.reset();
    engine_.reset();
    pq::KoraAdsManager::Instance = {};
    pqtest::ResetAdvertising();
    EngineTest::TearDown();
  }
  // Ad unit ids are built from a prefix for each network: Applovin's banner is "al-banner" and
  // Google's rewarded advert "g-reward". Tests look adverts up by these strings.
  static AdsConfig Config(AdsPlatform network) {
    const std::string n = network == AdsPlatform::Applovin ? "al" : "g";
    return AdsConfig(network, "key", n + "-banner", n + "-inter", n + "-reward", 1);
  }
  // All three managers get the same list, so a network has the same worker index in each format:
  // with Applovin and Google given in that order, 0 is Applovin and 1 is Google.
  void Start(std::vector<AdsConfig> configs) {
    ads->bannerManager.SetUp(configs);
    ads->interstitialManager.SetUp(configs);
    ads->rewardManager.SetUp(configs);
  }
  // The index is the network's place in the list given to Start; at() throws when that worker was
  // not made. Rewarded leaves the switch so that every path ends in a return.
  pq::AdsWorkerBase& Worker(AdFormat format, size_t i = 0) {
    switch (format) {
      case AdFormat::Banner:
        return *ads->bannerManager.workers.at(i);
      case AdFormat::Interstitial:
        return *ads->interstitialManager.workers.at(i);
      case AdFormat::Rewarded:
        break;
    }
    return *ads->rewardManager.workers.at(i);
  }
  void Seconds(double s) { E().Advance(s); }
  // Counts frames instead of game time, for use while an advert is up and game time stands still.
  // The division is cut to a whole number and one frame added, so the wait is never short: with a
  // step of 0.25 s, 0.6 s would give 2 + 1 = 3 frames.
  void RealSeconds(double s) { Frames(static_cast<int>(s / E().fixedStep()) + 1); }

  pqtest::NoNetworks noNetworks;  // the workers of these tests come from Start alone
  pq::KoraAdsManager* ads = nullptr;
  // Read at each answer of the source, so a test can change it between loads; false makes the
  // source answer NoFill.
  bool fill = true;
  // Reading a pair that has never loaded inserts it with 0, which is why tests can compare it
  // directly.
  std::map<std::pair<AdsPlatform, AdFormat>, int> asked;  // loads that reached the source
};

// Checks the workers twice: straight after Start, when they exist but have nothing loaded, and
// after one latency, when each has loaded exactly once and no banner has put itself on screen.
TEST_F(AdNetworkTest, EachConfiguredNetworkGetsItsThreeWorkersAndEveryOneLoads) {
  Start({Config(AdsPlatform::Applovin), Config(AdsPlatform::Google)});
  for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
    SCOPED_TRACE(pq::ToString(f));
    EXPECT_EQ(Worker(f, 0).platform(), AdsPlatform::Applovin);
    EXPECT_EQ(Worker(f, 1).platform(), AdsPlatform::Google);
    EXPECT_FALSE(Worker(f, 0).isReady());
    EXPECT_FALSE(Worker(f, 1).isReady());
  }
  EXPECT_EQ(Worker(AdFormat::Interstitial, 1).placementId, "g-inter");

  // The Applovin banner is made at once, as the game wants it on a phone.
  const ApplovinSdk::BannerState* banner = ApplovinSdk::BannerOf("al-banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->position, ApplovinSdk::BannerPosition::BottomCenter);
  EXPECT_EQ(banner->background, engine::Color::black());
  EXPECT_FALSE(banner->autoRefresh);
  // The Google banner is a standard view at the bottom, out of sight until shown.
  auto& google = static_cast<pq::GoogleBannerWorker&>(Worker(AdFormat::Banner, 1));
  // The cast above holds because Google is second in the list given to Start.
  ASSERT_TRUE(google.bannerView);
  EXPECT_EQ(google.bannerView->adUnitId(), "g-banner");
  EXPECT_EQ(google.bannerView->size().width, 320);
  EXPECT_EQ(google.bannerView->size().height, 50);
  EXPECT_EQ(google.bannerView->position(), pq::GoogleMobileAds::AdPosition::Bottom);
  EXPECT_FALSE(google.bannerView->visible());

  Seconds(kLoad + 0.1);
  for (AdsPlatform n : {AdsPlatform::Applovin, AdsPlatform::Google})
    for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
      SCOPED_TRACE(std::string(pq::ToString(n)) + " " + pq::ToString(f));
      // The extra parentheses keep the macro from splitting its argument at the comma inside the
      // braces.
      EXPECT_EQ((asked[{n, f}]), 1);
      EXPECT_TRUE(Worker(f, n == AdsPlatform::Applovin ? 0 : 1).isReady());
    }
  EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Applovin)) << "a loaded banner waits to be shown";
  EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Google));
}

// One way for a load to fail. Both ways must have the same effect on the worker, so the test has
// no branch for them beyond its setup.
struct LoadFailureCase {
  AdsPlatform network;
  AdFormat format;
  bool noFill;  // false: a load error
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in failure
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const LoadFailureCase& c, std::ostream* os) {
  *os << pq::ToString(c.network) << " " << pq::ToString(c.format) << (c.noFill ? " no fill" : " load error");
}

class AdLoadFailureTest : public AdNetworkTest, public ::testing::WithParamInterface<LoadFailureCase> {};

// With a latency of 0.25 s the failures come at about 0.25, 0.5 and 0.75 s. The check at 0.85 s
// therefore sees three of them, with the fourth load under way and due at about 1.0 s.
TEST_P(AdLoadFailureTest, AFailedLoadRetriesAtOnceAndCounts) {
  const auto [network, format, noFill] = GetParam();
  // Exactly one of the two causes is switched on: either the network reports an error, or the load
  // reaches the source and finds nothing.
  AdBehaviours::Of(network, format).loadError = !noFill;
  fill = !noFill;
  Start({Config(network)});
  pq::AdsWorkerBase& w = Worker(format);
  Seconds(3 * kLoad + 0.1);
  EXPECT_EQ(w.pacingFailCount, 3) << "three answers, each a failure followed by a new load";
  EXPECT_FALSE(w.isReady());
  // Three failures in a row are not enough to freeze a worker of any format.
  EXPECT_FALSE(w.isFreeze);

  // The retry in flight succeeds; the count stays.
  AdBehaviours::Of(network, format).loadError = false;
  // The settings count when the answer is due, not when the load begins: the fourth load started
  // while they still said failure, yet it succeeds. Had it failed, its retry would not be back by
  // this wait's end at 1.1 s.
  fill = true;
  Seconds(kLoad);
  EXPECT_TRUE(w.isReady());
  // A success does not clear the count, so the three failures still stand.
  EXPECT_EQ(w.pacingFailCount, 3);
}

// Two networks, three formats and two causes give 12 cases.
std::vector<LoadFailureCase> LoadFailureCases() {
  std::vector<LoadFailureCase> cases;
  for (AdsPlatform n : {AdsPlatform::Applovin, AdsPlatform::Google})
    for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
      for (bool noFill : {false, true}) cases.push_back({n, f, noFill});
  return cases;
}

// GoogleTest wants each generated name unique and made of letters, digits and underscores, so the
// parts are joined with underscores.
INSTANTIATE_TEST_SUITE_P(Networks, AdLoadFailureTest, ::testing::ValuesIn(LoadFailureCases()), [](const auto& info) {
  return std::string(pq::ToString(info.param.network)) + "_" + pq::ToString(info.param.format) +
         (info.param.noFill ? "_NoFill" : "_LoadError");
});

// Follows one worker through its whole freeze: ten failures, five minutes without a load, then a
// count back at zero and a fresh load that fills.
TEST_F(AdNetworkTest, AGoogleInterstitialThatKeepsFailingFreezesAtTheTenthFailure) {
  AdBehaviours::Of(AdsPlatform::Google, AdFormat::Interstitial).loadError = true;
  Start({Config(AdsPlatform::Google)});
  pq::AdsWorkerBase& w = Worker(AdFormat::Interstitial);
  const double start = E().time().time;
  // Stops at the frame in which the worker freezes; 20 s is only the limit. The five minutes below
  // are measured from this moment, so running on would shift them.
  E().Advance(20, [&w] { return w.isFreeze; });
  ASSERT_TRUE(w.isFreeze);
  EXPECT_EQ(w.pacingFailCount, 10);
  // Ten loads back to back, each retried as its failure came: ten latencies and a few frames.
  EXPECT_NEAR(E().time().time - start, 10 * kLoad, 0.2);

  // Frozen: no load reaches the network for five minutes, though it would now fill.
  AdBehaviours::Of(AdsPlatform::Google, AdFormat::Interstitial).loadError = false;
  Seconds(299);
  // Zero also covers the ten failed loads, since a load error never reaches the source.
  EXPECT_EQ((asked[{AdsPlatform::Google, AdFormat::Interstitial}]), 0);
  EXPECT_TRUE(w.isFreeze);
  // 299 s and 1 s make up the 300 s of the freeze; the rest is one latency and a margin for the
  // load that follows it.
  Seconds(1 + kLoad + 0.1);
  EXPECT_FALSE(w.isFreeze);
  // Unlike a successful load, the end of a freeze does clear the count.
  EXPECT_EQ(w.pacingFailCount, 0);
  EXPECT_EQ((asked[{AdsPlatform::Google, AdFormat::Interstitial}]), 1);
  EXPECT_TRUE(w.isReady());
}

// How a full-screen show ends, and what the caller hears.
struct ShowCase {
  // Becomes part of the generated test name, so it may hold only letters, digits and underscores.
  const char* name;
  AdFormat format;
  // ClosedEarly means after the close button is allowed but before the advert's end; ShowFails
  // never gets an advert on screen.
  enum class End { Watched, ClosedEarly, ShowFails } end;
  double rewardAfterCloseMs;         // below 0: as the advert reaches its end
  std::optional<KoraAdError> error;  // none: success or completion
};

struct FullScreenCase {
  AdsPlatform network;
  ShowCase show;
};

void PrintTo(const FullScreenCase& c, std::ostream* os) { *os << pq::ToString(c.network) << " " << c.show.name; }

// Adds the caller's side to the fixture: Show passes both callbacks to the worker, and outcomes
// records which of them ran.
class AdFullScreenTest : public AdNetworkTest, public ::testing::WithParamInterface<FullScreenCase> {
 protected:
  // Calls the worker directly, past the manager, so what is heard is the worker's own doing.
  // Errors are noted by their number: NotReady comes out as "error 1".
  void Show(AdFormat format) {
    auto success = [this] { outcomes.push_back("success"); };
    auto failure = [this](KoraAdError e) { outcomes.push_back("error " + std::to_string(static_cast<int>(e))); };
    if (format == AdFormat::Rewarded)
      ads->rewardManager.workers.at(0)->ShowAd(success, failure);
    else
      ads->interstitialManager.workers.at(0)->ShowAd(success, failure);
  }
  // A list and not a flag, so that a callback run twice, or both callbacks run, would show up in
  // the comparison.
  std::vector<std::string> outcomes;
};

// Each case shows an advert, ends it in its own way and then looks on both sides of the 500 ms
// wait: nothing heard after 0.42 s, exactly one outcome after 0.52 s. The same worker must
// meanwhile have its next advert ready.
TEST_P(AdFullScreenTest, TheOutcomeComesHalfASecondAfterTheNetworkSaysTheAdvertIsDone) {
  const auto [network, c] = GetParam();
  AdBehaviours::Of(network, c.format).rewardAfterCloseMs = c.rewardAfterCloseMs;
  AdBehaviours::Of(network, c.format).showFail = c.end == ShowCase::End::ShowFails;
  Start({Config(network)});
  pq::AdsWorkerBase& w = Worker(c.format);

  // Asked before its advert has loaded: NotReady, in the call.
  Show(c.format);
  // The worker takes this refusal without harm: the load under way goes on and the same worker
  // shows its advert below.
  EXPECT_EQ(outcomes, std::vector<std::string>{"error 1"});
  outcomes.clear();

  Seconds(kLoad + 0.1);
  ASSERT_TRUE(w.isReady());
  Show(c.format);
  // The network puts the advert up, or reports the failure, in a later frame and not inside
  // ShowAd.
  Frames(2);
  if (c.end == ShowCase::End::ShowFails) {
    EXPECT_EQ(pq::AdScreen::Current(), nullptr);
  } else {
    pq::AdScreen* screen = pq::AdScreen::Current();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->creative().network, pq::ToString(network));
    // 1.2 s is past the advert's end, so it counts as watched; 0.6 s is past the closing wait of
    // 0.5 s but not the end, so no reward is due. Frames are counted because game time cannot
    // measure this.
    RealSeconds(c.end == ShowCase::End::Watched ? 1.2 : 0.6);  // the advert runs 1 s, closable after 0.5 s
    screen->Close();
    EXPECT_EQ(pq::AdScreen::Current(), nullptr);
  }
  EXPECT_TRUE(outcomes.empty()) << "nothing before the wait";
  // The next advert started loading at the close (or the failure), before the wait ended.
  Seconds(0.42);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(w.isReady());
  // One load from Start and one begun as this show ended. The second takes 0.25 s, which fits
  // inside the 0.42 s just waited.
  EXPECT_EQ((asked[{network, c.format}]), 2);
  Seconds(0.1);
  // The whole list is compared, so a second callback would fail the test as surely as a wrong one.
  const std::string expected = c.error ? "error " + std::to_string(static_cast<int>(*c.error)) : "success";
  EXPECT_EQ(outcomes, std::vector<std::string>{expected});
}

std::vector<FullScreenCase> FullScreenCases() {
  using End = ShowCase::End;
  // A reward 200 ms after the close falls within the 500 ms wait, so that row expects success just
  // like the advert rewarded at its end. The interstitial row needs no reward to succeed.
  const ShowCase shows[] = {
      {"RewardedWatched", AdFormat::Rewarded, End::Watched, -1, std::nullopt},
      {"RewardedRewardAfterTheClose", AdFormat::Rewarded, End::Watched, 200, std::nullopt},
      {"RewardedClosedEarly", AdFormat::Rewarded, End::ClosedEarly, -1, KoraAdError::NotFinish},
      {"RewardedShowFails", AdFormat::Rewarded, End::ShowFails, -1, KoraAdError::ShowFail},
      {"InterstitialClosed", AdFormat::Interstitial, End::Watched, -1, std::nullopt},
      {"InterstitialShowFails", AdFormat::Interstitial, End::ShowFails, -1, KoraAdError::ShowFail},
  };
  std::vector<FullScreenCase> cases;
  for (AdsPlatform n : {AdsPlatform::Applovin, AdsPlatform::Google})
    for (const ShowCase& s : shows) cases.push_back({n, s});
  return cases;
}

// Gives names such as Applovin_RewardedWatched.
INSTANTIATE_TEST_SUITE_P(Networks, AdFullScreenTest, ::testing::ValuesIn(FullScreenCases()), [](const auto& info) {
  return std::string(pq::ToString(info.param.network)) + "_" + info.param.show.name;
});

TEST_F(AdNetworkTest, TheApplovinBannerLoadsAfreshOnEveryHide) {
  Start({Config(AdsPlatform::Applovin)});
  pq::BannerWorkerBase& w = *ads->bannerManager.workers.at(0);
  Seconds(kLoad + 0.1);
  ASSERT_TRUE(w.isReady());
  w.ShowAd();
  Frames(1);
  EXPECT_TRUE(pq::DesktopAdService::BannerShown(AdsPlatform::Applovin));
  ASSERT_NE(pq::AdBanner::Current(), nullptr);
  EXPECT_EQ(pq::AdBanner::Current()->creative().network, "Applovin");

  // A click opens its page outside the game; the banner stays as it is.
  std::vector<std::string> heard;
  ApplovinSdk::Banner.OnAdClickedEvent.AddListener(
      [&heard](const std::string& unit, const ApplovinSdk::AdInfo&) { heard.push_back("clicked " + unit); });
  ApplovinSdk::Banner.OnAdExpandedEvent.AddListener(
      [&heard](const std::string&, const ApplovinSdk::AdInfo&) { heard.push_back("expanded"); });
  ApplovinSdk::Banner.OnAdCollapsedEvent.AddListener(
      [&heard](const std::string&, const ApplovinSdk::AdInfo&) { heard.push_back("collapsed"); });
  // Runs the button's handler directly, with no pointer input, so the test does not depend on
  // where the banner is drawn.
  pq::AdBanner::Current()->gameObject()->FindChild("Banner")->GetComponent<engine::ui::Button>()->onClick.Invoke();
  // Both notices come inside the click itself, the click before the expansion. The collapse needs
  // frames to pass, as the game is back in front only then.
  EXPECT_EQ(heard, (std::vector<std::string>{"clicked al-banner", "expanded"}));
  Frames(2);
  EXPECT_EQ(heard.back(), "collapsed");
  EXPECT_TRUE(w.isReady());
  EXPECT_TRUE(pq::DesktopAdService::BannerShown(AdsPlatform::Applovin));

  for (int hide = 1; hide <= 2; ++hide) {
    SCOPED_TRACE(hide);
    w.HideAd();
    Frames(1);
    EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Applovin));
    EXPECT_FALSE(w.isReady()) << "not ready until the fresh banner has loaded";
    // Asking for a banner between the hide and the new load must not bring the old one back.
    w.ShowAd();
    Frames(1);
    EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Applovin)) << "nothing to show yet";
    Seconds(kLoad + 0.1);
    EXPECT_TRUE(w.isReady());
    // The first load plus one for each hide: 2 after the first round, 3 after the second.
    EXPECT_EQ((asked[{AdsPlatform::Applovin, AdFormat::Banner}]), 1 + hide);
  }
}

TEST_F(AdNetworkTest, TheGoogleBannerIsShownAgainAsItIs) {
  Start({Config(AdsPlatform::Google)});
  auto& w = static_cast<pq::GoogleBannerWorker&>(*ads->bannerManager.workers.at(0));
  Seconds(kLoad + 0.1);
  ASSERT_TRUE(w.isReady());
  // Holding the view keeps it alive, so the comparison at the end cannot be fooled by a new view
  // made at the same address.
  std::shared_ptr<pq::GoogleMobileAds::BannerView> view = w.bannerView;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    w.ShowAd();
    Frames(1);
    EXPECT_TRUE(pq::DesktopAdService::BannerShown(AdsPlatform::Google));
    w.HideAd();
    Frames(1);
    EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Google));
    EXPECT_TRUE(w.isReady()) << "still loaded";
  }
  // Four latencies long, so a load wrongly started by a hide would have reached the source by now.
  Seconds(1);
  EXPECT_EQ((asked[{AdsPlatform::Google, AdFormat::Banner}]), 1) << "a hide loads nothing";
  EXPECT_EQ(w.bannerView, view);
}

// The opposite of an Applovin click, which leaves the banner in place: here the old view is
// destroyed and the worker has to load a new one before it is ready again.
TEST_F(AdNetworkTest, TheGoogleBannerIsMadeAnewWhenThePageOfItsClickCloses) {
  Start({Config(AdsPlatform::Google)});
  auto& w = static_cast<pq::GoogleBannerWorker&>(*ads->bannerManager.workers.at(0));
  Seconds(kLoad + 0.1);
  w.ShowAd();
  Frames(1);
  ASSERT_TRUE(pq::DesktopAdService::BannerShown(AdsPlatform::Google));
  // Keeps the old view alive after the worker lets go of it, so that destroyed() can still be
  // asked below.
  std::shared_ptr<pq::GoogleMobileAds::BannerView> first = w.bannerView;
  std::vector<std::string> heard;
  first->OnAdClicked.AddListener([&heard] { heard.push_back("clicked"); });
  first->OnAdFullScreenContentOpened.AddListener([&heard] { heard.push_back("opened"); });
  engine::GameObject* strip = pq::AdBanner::Current()->gameObject()->FindChild("Banner");
  ASSERT_NE(strip, nullptr);
  strip->GetComponent<engine::ui::Button>()->onClick.Invoke();
  EXPECT_EQ(heard, (std::vector<std::string>{"clicked", "opened"}));
  EXPECT_EQ(w.bannerView, first) << "the page is still open";

  Frames(2);  // the game is back in front: the page's close destroys the view
  EXPECT_TRUE(first->destroyed());
  EXPECT_FALSE(pq::DesktopAdService::BannerShown(AdsPlatform::Google));
  ASSERT_TRUE(w.bannerView);
  EXPECT_NE(w.bannerView, first);
  // The new view starts without an advert, and its own load makes the second request counted at
  // the end.
  EXPECT_FALSE(w.isReady());
  Seconds(kLoad + 0.1);
  EXPECT_TRUE(w.isReady());
  EXPECT_EQ((asked[{AdsPlatform::Google, AdFormat::Banner}]), 2);
}

// The notices are events shared by a whole format. The worker does not compare the ad unit named
// in them with its own, so a stranger's failure costs it the advert it had ready.
TEST_F(AdNetworkTest, AnApplovinWorkerHearsItsFormatsNoticesWhateverAdUnitTheyName) {
  Start({Config(AdsPlatform::Applovin)});
  pq::AdsWorkerBase& banner = Worker(AdFormat::Banner);
  Seconds(kLoad + 0.1);
  ASSERT_TRUE(banner.isReady());
  ASSERT_EQ(banner.pacingFailCount, 0);

  // Another banner ad unit's failed load counts as this worker's: it retries its own.
  AdBehaviours::Of(AdsPlatform::Applovin, AdFormat::Banner).fill = false;
  ApplovinSdk::CreateBanner("elsewhere", ApplovinSdk::BannerPosition::TopCenter);
  // This is the only load that has to fail here; the worker itself has asked for nothing since its
  // banner loaded.
  ApplovinSdk::LoadBanner("elsewhere");
  Seconds(kLoad + 0.1);
  // At least one, because the worker's own retry goes unfilled too and would add to the count as
  // it comes back.
  EXPECT_GE(banner.pacingFailCount, 1);
  EXPECT_FALSE(banner.isReady());
}

// Destroying a worker must take its listeners off the SDK's static events, which live on.
// Otherwise the answers still on their way would call into freed objects.
TEST_F(AdNetworkTest, AWorkerGoneHearsNothing) {
  Start({Config(AdsPlatform::Applovin), Config(AdsPlatform::Google)});
  Seconds(kLoad / 2);  // every first load still in flight
  ads->bannerManager.workers.clear();
  ads->interstitialManager.workers.clear();
  ads->rewardManager.workers.clear();
  EXPECT_EQ(ApplovinSdk::Banner.OnAdLoadedEvent.listenerCount(), 0u);
  EXPECT_EQ(ApplovinSdk::Interstitial.OnAdHiddenEvent.listenerCount(), 0u);
  EXPECT_EQ(ApplovinSdk::Rewarded.OnAdReceivedRewardEvent.listenerCount(), 0u);
  // Half a latency has passed already, so this wait takes the loads past the moment of their
  // answers.
  Seconds(kLoad);
  // The answers came (the SDK keeps its adverts) and reached no worker.
  EXPECT_TRUE(ApplovinSdk::IsInterstitialReady("al-inter"));
  EXPECT_TRUE(ApplovinSdk::IsRewardedAdReady("al-reward"));
  // Shows that Google's load was really answered after its worker had gone, so the silence is not
  // for want of a notice.
  EXPECT_EQ((asked[{AdsPlatform::Google, AdFormat::Rewarded}]), 1);
  EXPECT_TRUE(errors.empty());
}

// Covers two ways of having nothing to show: an Applovin unit that was never loaded and a Google
// advert already used. In both the failure is told by the network's event, in a later frame.
TEST_F(AdNetworkTest, AShowWithNoAdvertLoadedFailsThroughTheNetworksOwnNotice) {
  std::vector<std::string> heard;
  ApplovinSdk::Interstitial.OnAdDisplayFailedEvent.AddListener(
      [&heard](const std::string& unit, const ApplovinSdk::ErrorInfo&, const ApplovinSdk::AdInfo&) {
        heard.push_back("applovin failed " + unit);
      });
  ApplovinSdk::ShowInterstitial("never-loaded");

  // A Google advert is shown once: a second show of the same object fails.
  std::shared_ptr<pq::GoogleMobileAds::RewardedAd> rewarded;
  pq::GoogleMobileAds::RewardedAd::Load("g-reward", {}, [&rewarded](auto ad, auto) { rewarded = std::move(ad); });
  EXPECT_TRUE(heard.empty()) << "never inside the call";
  Seconds(kLoad + 0.1);
  EXPECT_EQ(heard, std::vector<std::string>{"applovin failed never-loaded"});
  ASSERT_TRUE(rewarded);
  ASSERT_TRUE(rewarded->CanShowAd());
  rewarded->OnAdFullScreenContentFailed.AddListener(
      [&heard](const pq::GoogleMobileAds::AdError&) { heard.push_back("google failed"); });
  // The empty argument is the reward callback, which this test has no use for. The advert counts
  // as used from this call on, before it is even on screen.
  rewarded->Show({});
  EXPECT_FALSE(rewarded->CanShowAd());
  Frames(2);
  ASSERT_NE(pq::AdScreen::Current(), nullptr);
  pq::AdScreen::Current()->Close();
  // Showing the used advert again does not throw; it only leads to the failure notice a few frames
  // later.
  rewarded->Show({});
  Frames(2);
  EXPECT_EQ(pq::AdScreen::Current(), nullptr);
  EXPECT_EQ(heard.back(), "google failed");
}

}  // namespace
