// The desktop's advert screens: a full-screen interstitial or rewarded advert stops game time
// and sound while it is up and counts down on real time; an interstitial closes only after its
// wait, a rewarded advert at any time but it counts as watched only once it has run to its end;
// a click reports the advert's address; the banner strip is one at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "ads/desktop/AdBanner.h"
#include "ads/desktop/AdScreen.h"
#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace {

using pq::AdCreative;
using pq::AdFormat;
using pq::AdScreen;

class AdScreenTest : public pqtest::EngineTest {
 protected:
  // The headless backend goes in after the base set-up, so that the tests can ask it through
  // headless() whether sound is paused.
  void SetUp() override {
    EngineTest::SetUp();
    engine::Audio::SetBackend(std::make_unique<engine::HeadlessAudio>());
  }
  // The callbacks write to log, which as a member of this class would be destroyed before engine_,
  // a member of the base. Ending the engine here makes sure log still exists if a screen goes down
  // with it.
  void TearDown() override {
    engine_.reset();
    EngineTest::TearDown();
  }
  // Steps the engine rather than waiting on the clock. The division is cut to a whole number and
  // one frame added, so at least s seconds pass: with a step of 0.02, 1.0 gives 51 frames.
  void RealSeconds(double s) { Frames(static_cast<int>(s / E().fixedStep()) + 1); }
  // The tests' times rest on these two numbers: the advert runs for 3 s, and an interstitial may
  // be closed after 2 s.
  static AdCreative Creative(AdFormat format) {
    AdCreative c;
    c.format = format;
    c.network = "Unity";
    c.title = "Pebble Quest: new levels";
    c.seconds = 3;
    c.closableAfter = 2;
    c.clickThrough = "http://127.0.0.1/promo?a=1&b=2";
    return c;
  }
  // The callbacks are matched by position: shown, clicked, closed, watched. All write to one log,
  // so a test can check their order as well as their number. They hold this fixture and must not
  // be called after it is gone.
  AdScreen::Callbacks Record() {
    return {[this] { log.push_back("shown"); }, [this](const std::string& url) { log.push_back("click " + url); },
            [this](bool watched) { log.push_back(watched ? "closed watched" : "closed early"); },
            [this] { log.push_back("watched"); }};
  }
  // Gives an empty string when the label or its text component is missing, so the comparison in
  // the test fails instead of a null pointer being followed.
  std::string CountdownText() {
    auto* go = engine::GameObject::Find("Countdown");
    auto* t = go ? go->GetComponent<engine::ui::Text>() : nullptr;
    return t ? t->text : "";
  }
  std::vector<std::string> log;
};

TEST_F(AdScreenTest, AnInterstitialPausesTheGameAndClosesOnlyAfterItsWait) {
  AdScreen* ad = AdScreen::Show(Creative(AdFormat::Interstitial), Record());
  ASSERT_EQ(AdScreen::Current(), ad);
  EXPECT_EQ(log, std::vector<std::string>{"shown"});
  EXPECT_EQ(E().timeScale(), 0) << "game time stops";
  EXPECT_TRUE(engine::Audio::headless()->paused()) << "sound pauses";
  // After two frames slightly less than 2 s is left, yet the label must still read 2s; cutting off
  // the fraction would give 1s.
  Frames(2);
  EXPECT_EQ(CountdownText(), "Close in 2s");
  EXPECT_FALSE(ad->gameObject()->FindChild("CloseBtn")->activeSelf());
  ad->Close();
  EXPECT_EQ(AdScreen::Current(), ad) << "too early to close";
  ad->Click();
  EXPECT_EQ(log.back(), "click http://127.0.0.1/promo?a=1&b=2");

  RealSeconds(2.2);  // counted on real time, though game time stands still
  EXPECT_TRUE(ad->gameObject()->FindChild("CloseBtn")->activeSelf());
  ad->Close();
  EXPECT_EQ(log.back(), "closed early") << "an interstitial has no end to watch to";
  EXPECT_EQ(AdScreen::Current(), nullptr);
  EXPECT_EQ(E().timeScale(), 1);
  EXPECT_FALSE(engine::Audio::headless()->paused());
  // Current() is null straight after Close(), but the canvas is looked for only once a frame has
  // run.
  Frames(1);
  EXPECT_EQ(engine::GameObject::Find("AdCanvas"), nullptr);
}

TEST_F(AdScreenTest, ARewardedAdvertCountsAsWatchedOnlyOnceItHasRunToItsEnd) {
  struct Case {
    double watch;
    const char* outcome;
  };
  // The advert lasts 3 s, so leaving after about 1 s is early and after 3.3 s is past the end.
  // Only the last log entry is compared, because the second case also logs "watched" before its
  // close.
  for (Case c : {Case{1.0, "closed early"}, Case{3.3, "closed watched"}}) {
    log.clear();
    AdScreen* ad = AdScreen::Show(Creative(AdFormat::Rewarded), Record());
    Frames(1);
    EXPECT_EQ(CountdownText(), "Reward in 3s");
    EXPECT_TRUE(ad->gameObject()->FindChild("CloseBtn")->activeSelf()) << "a rewarded advert can always be left";
    RealSeconds(c.watch);
    ad->Close();
    EXPECT_EQ(log.back(), c.outcome) << "after " << c.watch << " s";
    // Lets the closed screen go before the next round, since CountdownText() finds its label by
    // name and could meet the old one.
    Frames(1);
  }

  // A second advert shown over the first closes the first as not watched.
  log.clear();
  AdScreen::Show(Creative(AdFormat::Rewarded), Record());
  RealSeconds(3.3);
  AdScreen* second = AdScreen::Show(Creative(AdFormat::Interstitial), Record());
  EXPECT_EQ(log, (std::vector<std::string>{"shown", "watched", "closed early", "shown"}))
      << "its end was announced while up; replaced, it closes as not watched";
  EXPECT_EQ(AdScreen::Current(), second);
  // The first screen's close comes before the second's "shown"; if that close left time running,
  // the scale here would be 1.
  EXPECT_EQ(E().timeScale(), 0) << "still paused under the second";
}

TEST_F(AdScreenTest, OneBannerAtATime) {
  std::vector<std::string> clicks;
  // A handle is kept instead of the pointer, because the second Show() destroys this banner and
  // only a handle can still be asked whether it is alive.
  auto first = pq::AdBanner::Show(Creative(AdFormat::Banner), [&](const std::string& url) { clicks.push_back(url); })
                   ->gameObject()
                   ->handle();
  AdCreative other = Creative(AdFormat::Banner);
  other.network = "Pangle";
  pq::AdBanner* second = pq::AdBanner::Show(other, [&](const std::string& url) { clicks.push_back(url); });
  Frames(1);
  EXPECT_EQ(pq::AdBanner::Current(), second);
  EXPECT_FALSE(first.alive()) << "the second replaced the first";
  engine::GameObject* strip = second->gameObject()->FindChild("Banner");
  ASSERT_NE(strip, nullptr);
  // Fires the button's handler directly, without any pointer input. Exactly one address must
  // arrive, so a click is reported once.
  strip->GetComponent<engine::ui::Button>()->onClick.Invoke();
  EXPECT_EQ(clicks, std::vector<std::string>{"http://127.0.0.1/promo?a=1&b=2"});
  EXPECT_EQ(E().timeScale(), 1) << "a banner stops nothing";
  pq::AdBanner::Hide();
  Frames(1);
  EXPECT_EQ(pq::AdBanner::Current(), nullptr);
  EXPECT_EQ(engine::GameObject::Find("AdBannerCanvas"), nullptr);
}

}  // namespace
