/*
 * Load and full-screen show requests become routines on the KoraAdsManager object, and apart from
 * the load latency the scripted AdBehaviour is read when that routine runs, not when the request
 * is made. A load goes through the one process-wide source and hands back a relabelled copy of its
 * advert. A full-screen show wraps the caller's notices in AdScreen callbacks, which also write
 * the analytics events and tell the source of impressions. Banners are handled inside the call,
 * and the network that owns the one on screen is remembered so that another network cannot take it
 * down.
 */
#include "ads/networks/DesktopAdService.h"

#include <algorithm>
#include <utility>

#include "ads/KoraAdsManager.h"
#include "ads/analytics/FlurrySdk.h"
#include "ads/desktop/AdBanner.h"
#include "ads/desktop/AdScreen.h"
#include "ads/networks/AdBehaviour.h"
#include "ads/networks/DesktopSdk.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "platform/DesktopHelper.h"

namespace pq {

namespace {

// Built on first use, so it exists whatever the order in which static objects start up. SetSource
// and Reset replace it in place, so a load still waiting uses whichever source is set when its
// wait ends.
DesktopAdSource& Source() {
  static DesktopAdSource source;
  return source;
}

// The network whose banner is up, or None.
AdsPlatform& BannerNetwork() {
  static AdsPlatform network = AdsPlatform::None;
  return network;
}

// DesktopSdk::After drops its notice when the facade is gone, so Load and ShowFullScreen ask this
// first; otherwise their callers would get no answer at all.
bool CanWait() { return KoraAdsManager::Instance.alive(); }

// The advert as this show puts it up: the asking network's label, and the behaviour's length.
std::shared_ptr<const DesktopAd> AsShown(std::shared_ptr<const DesktopAd> ad, AdsPlatform network, AdFormat format,
                                         const AdBehaviour& b) {
  // The source's advert is const and may have other holders, so a copy is changed.
  auto shown = std::make_shared<DesktopAd>(*ad);
  shown->creative.format = format;
  shown->creative.network = ToString(network);
  // A negative length keeps the advert's own timing. Otherwise the close delay is capped at the
  // new length: closableAfter 5 with seconds 3 becomes 3, while with seconds 10 it stays 5.
  if (b.seconds >= 0) {
    shown->creative.seconds = b.seconds;
    shown->creative.closableAfter = std::min(shown->creative.closableAfter, b.seconds);
  }
  return shown;
}

// The viewer of a scripted early close: a rewarded advert is closed a moment after it came up
// (well before its end), an interstitial as soon as it may be.
engine::Routine CloseEarly(engine::Handle<AdScreen> screen) {
  co_await engine::WaitForSecondsRealtime{0.5};
  // The handle is asked again after each wait, because the viewer may have closed the screen
  // meanwhile; a null answer ends the routine.
  while (AdScreen* s = screen.get()) {
    if (s->closable() && !s->watchedToEnd()) {
      s->Close();
      co_return;
    }
    if (s->watchedToEnd()) co_return;  // too short to close early
    co_await engine::WaitForSecondsRealtime{0.1};
  }
}

// What the analytics keep of an advert: which network showed which format.
void Record(const char* event, AdsPlatform network, AdFormat format) {
  FlurrySdk::LogEvent(event, {{"network", ToString(network)}, {"format", ToString(format)}});
}

// A failed open is only logged: the click is still counted and told to the network.
void OpenClickThrough(const std::string& url) {
  if (!DesktopHelper::Instance().OpenUrl(url)) engine::Log::Warning("the advert's address could not be opened: " + url);
}

}  // namespace

void DesktopAdService::SetSource(DesktopAdSource source) { Source() = std::move(source); }

// Only `load` decides: a source with just an impression callback counts as none.
bool DesktopAdService::HasSource() { return static_cast<bool>(Source().load); }

// After the latency the first match decides: loadError, then no fill, then a missing source, then
// the source's own answer. With loadError set and fill off the outcome is therefore Failed, not
// NoFill.
void DesktopAdService::Load(AdsPlatform network, AdFormat format, std::function<void(DesktopAdLoad)> done) {
  if (!done) return;
  if (!CanWait()) {
    done({HouseAdOutcome::Failed, nullptr, "no advertising facade to answer from"});
    return;
  }
  // Only the latency is fixed now. The behaviour is read again after the wait, so a change made in
  // between counts for this load.
  const double latency = AdBehaviours::Of(network, format).loadSeconds;
  DesktopSdk::After(latency, [network, format, done = std::move(done)] {
    const AdBehaviour b = AdBehaviours::Of(network, format);
    if (b.loadError)
      return done({HouseAdOutcome::Failed, nullptr, "the advert could not be loaded (behaviour: loadError)"});
    if (!b.fill) return done({HouseAdOutcome::NoFill, nullptr, "no advert to show (behaviour: no fill)"});
    if (!Source().load) return done({HouseAdOutcome::Failed, nullptr, "no advert source is set"});
    // The flag is shared because copying a std::function copies its captures; with a plain bool
    // each copy held by the source could answer once.
    auto answered = std::make_shared<bool>(false);
    Source().load(format, network, [network, format, b, done, answered](DesktopAdLoad result) {
      if (*answered) {
        engine::Log::Error("an advert source answered one load twice: the second answer is dropped");
        return;
      }
      *answered = true;
      // A Loaded answer without an advert is turned into Failed, so a Loaded answer passed on from
      // here carries an advert.
      if (result.outcome == HouseAdOutcome::Loaded) {
        if (result.ad)
          result.ad = AsShown(result.ad, network, format, b);
        else
          result = {HouseAdOutcome::Failed, nullptr, "the advert source answered loaded without an advert"};
      }
      // A source may answer inside its call; the network hears it on a later frame all the same.
      DesktopSdk::After(0, [done, result = std::move(result)] { done(result); });
    });
  });
}

void DesktopAdService::ShowFullScreen(AdsPlatform network, AdFormat format, std::shared_ptr<const DesktopAd> ad,
                                      FullScreenNotices notices) {
  // The screen's callbacks and a late reward share this one copy, which lives until the last of
  // them is gone.
  auto n = std::make_shared<FullScreenNotices>(std::move(notices));
  auto show = [network, format, ad, n] {
    // The checks belong to the later frame: a screen that came up or closed since the call is
    // judged as it is now, and the first reason that holds is the one reported.
    const AdBehaviour b = AdBehaviours::Of(network, format);
    std::string why;
    if (!ad)
      why = "no advert is loaded";
    else if (format == AdFormat::Banner)
      why = "a banner is not a full-screen advert";
    else if (b.showFail)
      why = "the advert could not be shown (behaviour: showFail)";
    else if (AdScreen::Current())
      why = "another full-screen advert is up";
    if (!why.empty()) {
      if (n->showFailed) n->showFailed(why);
      return;
    }
    AdScreen::Callbacks callbacks;
    // Capturing `ad` keeps the advert alive as long as the callback, and it cannot be null here
    // because a missing advert was turned away above.
    callbacks.onShown = [n, ad, network, format] {
      Record("ad_impression", network, format);
      if (Source().impression) Source().impression(*ad);
      if (n->shown) n->shown();
    };
    callbacks.onClicked = [n, network, format](const std::string& url) {
      Record("ad_click", network, format);
      OpenClickThrough(url);
      if (n->clicked) n->clicked();
    };
    // A negative value means the reward comes at the end of the advert, 0 or more that it waits
    // for the close. With rewardAfterCloseMs 1500 the watched callback stays silent and the reward
    // follows 1.5 seconds after `closed`. An interstitial gets -1 whatever its behaviour says.
    const double lateRewardMs = format == AdFormat::Rewarded ? b.rewardAfterCloseMs : -1;
    callbacks.onWatched = [n, lateRewardMs] {
      if (lateRewardMs < 0 && n->rewarded) n->rewarded();
    };
    callbacks.onClosed = [n, lateRewardMs, network, format](bool watched) {
      Record(watched ? "ad_watched" : "ad_closed_early", network, format);
      if (n->closed) n->closed(watched);
      if (watched && lateRewardMs >= 0)
        DesktopSdk::After(lateRewardMs / 1000, [n] {
          if (n->rewarded) n->rewarded();
        });
    };
    AdScreen* screen = AdScreen::Show(ad->creative, std::move(callbacks));
    if (b.closeEarly) screen->StartRoutine(CloseEarly(engine::MakeHandle(screen)));
  };
  if (!CanWait()) {
    if (n->showFailed) n->showFailed("no advertising facade to answer from");
    return;
  }
  DesktopSdk::After(0, std::move(show));
}

// A null advert leaves the banner on screen alone. Each call counts an impression, even when it
// puts up the same advert again.
void DesktopAdService::ShowBanner(AdsPlatform network, std::shared_ptr<const DesktopAd> ad,
                                  std::function<void()> clicked) {
  if (!ad) return;
  AdCreative creative = ad->creative;
  creative.format = AdFormat::Banner;
  creative.network = ToString(network);
  AdBanner::Show(creative, [network, clicked = std::move(clicked)](const std::string& url) {
    Record("ad_click", network, AdFormat::Banner);
    OpenClickThrough(url);
    if (clicked) clicked();
  });
  // Ownership passes to the newest network; a later HideBanner from the previous one then does
  // nothing.
  BannerNetwork() = network;
  Record("ad_impression", network, AdFormat::Banner);
  if (Source().impression) Source().impression(*ad);
}

void DesktopAdService::HideBanner(AdsPlatform network) {
  if (!BannerShown(network)) return;
  AdBanner::Hide();
  BannerNetwork() = AdsPlatform::None;
}

// None is ruled out first because it is also the mark for no owner. The last test covers a banner
// that went away without HideBanner, when the remembered owner is out of date.
bool DesktopAdService::BannerShown(AdsPlatform network) {
  return network != AdsPlatform::None && BannerNetwork() == network && AdBanner::Current();
}

// Loads still waiting are not cancelled: without a source they answer Failed, unless the behaviour
// decides first or a new source is set by then.
void DesktopAdService::Reset() {
  Source() = {};
  BannerNetwork() = AdsPlatform::None;
  if (AdBanner::Current()) AdBanner::Hide();
}

}  // namespace pq
