/*
 * Maps the calls and notices of the Applovin SDK onto the desktop ad service. Full-screen loads
 * store their advert under the ad unit's id, and a show takes it out and passes it on with
 * callbacks that raise the channel's events. Banners keep a lasting state per unit, in which the
 * wish to be shown and the loaded advert may arrive in either order; PutUp runs once both are
 * there. All of it sits in one static State, which Reset replaces.
 */
#include "ads/networks/ApplovinSdk.h"

#include <map>

#include "ads/networks/DesktopAdService.h"
#include "ads/networks/DesktopSdk.h"
#include "engine/Log.h"

namespace pq {

namespace {

using AdInfo = ApplovinSdk::AdInfo;
using ErrorInfo = ApplovinSdk::ErrorInfo;
using Held = std::map<std::string, std::shared_ptr<const DesktopAd>>;

struct State {
  Held interstitials;
  Held rewarded;
  std::map<std::string, ApplovinSdk::BannerState> banners;
};

State& Units() {
  static State state;
  return state;
}

AdInfo InfoOf(const std::string& adUnitId, const DesktopAd* ad) {
  AdInfo info;
  info.adUnitIdentifier = adUnitId;
  // Without an advert, as in a show of an empty unit, the notice names Applovin itself and leaves
  // the creative's id empty.
  info.networkName = ad ? ad->creative.network : ToString(AdsPlatform::Applovin);
  if (ad) info.creativeIdentifier = ad->record.adId;
  return info;
}

ErrorInfo ErrorOf(const DesktopAdLoad& load) {
  // Whatever is not a no-fill becomes "unspecified", including a load that reports success but
  // brings no advert.
  return {load.outcome == HouseAdOutcome::NoFill ? ApplovinSdk::kErrorNoFill : ApplovinSdk::kErrorUnspecified,
          load.message};
}

// A full-screen load: the advert is kept for the unit, then the channel hears of it.
void LoadFullScreen(AdFormat format, Held& held, ApplovinSdk::FullScreenChannel& channel, const std::string& adUnitId) {
  // The map and the channel are static, so references to them outlast the wait for the answer. The
  // id is copied, because the caller's string may be gone by then.
  DesktopAdService::Load(AdsPlatform::Applovin, format, [&held, &channel, adUnitId](DesktopAdLoad load) {
    if (load.outcome == HouseAdOutcome::Loaded && load.ad) {
      // Stored before the notice goes out, so a listener that asks whether the unit is ready, or
      // shows it at once, finds the advert.
      held[adUnitId] = load.ad;
      channel.OnAdLoadedEvent.Invoke(adUnitId, InfoOf(adUnitId, load.ad.get()));
    } else {
      channel.OnAdLoadFailedEvent.Invoke(adUnitId, ErrorOf(load));
    }
  });
}

bool Holds(const Held& held, const std::string& adUnitId) {
  auto it = held.find(adUnitId);
  return it != held.end() && it->second;
}

// A show takes the unit's advert; with none the service answers display-failed.
void ShowFullScreen(AdFormat format, Held& held, ApplovinSdk::FullScreenChannel& channel, const std::string& adUnitId) {
  std::shared_ptr<const DesktopAd> ad;
  if (auto it = held.find(adUnitId); it != held.end()) {
    // Taken out before the service is called: the unit stops being ready at once, and the advert
    // is spent even if the show then fails. Another show needs another load.
    ad = std::move(it->second);
    held.erase(it);
  }
  // Built while `ad` still holds the advert, which is moved away below. Each callback keeps its
  // own copy.
  const AdInfo info = InfoOf(adUnitId, ad.get());
  FullScreenNotices notices;
  notices.shown = [&channel, adUnitId, info] {
    channel.OnAdDisplayedEvent.Invoke(adUnitId, info);
    channel.OnAdRevenuePaidEvent.Invoke(adUnitId, info);
  };
  notices.clicked = [&channel, adUnitId, info] { channel.OnAdClickedEvent.Invoke(adUnitId, info); };
  // For an interstitial this callback stays unset, so its channel never raises a reward.
  if (format == AdFormat::Rewarded)
    notices.rewarded = [&channel, adUnitId, info] {
      channel.OnAdReceivedRewardEvent.Invoke(adUnitId, ApplovinSdk::Reward{"reward", 1}, info);
    };
  notices.closed = [&channel, adUnitId, info](bool) { channel.OnAdHiddenEvent.Invoke(adUnitId, info); };
  notices.showFailed = [&channel, adUnitId, info](const std::string& message) {
    // Every failed show carries the same code, whatever the reason; only the message tells them
    // apart.
    channel.OnAdDisplayFailedEvent.Invoke(adUnitId, ErrorInfo{ApplovinSdk::kErrorAdNotReady, message}, info);
  };
  DesktopAdService::ShowFullScreen(AdsPlatform::Applovin, format, std::move(ad), std::move(notices));
}

ApplovinSdk::BannerState* BannerNamed(const std::string& adUnitId, const char* call) {
  // Looks the id up without creating it, so a call with a mistyped id leaves a warning and no
  // stray banner. The pointer stays good until Reset, as adding to a map does not move its
  // entries.
  auto it = Units().banners.find(adUnitId);
  if (it != Units().banners.end()) return &it->second;
  engine::Log::Warning(std::string("Applovin ") + call + ": no banner was created for ad unit \"" + adUnitId + "\"");
  return nullptr;
}

void PutUp(const std::string& adUnitId, const ApplovinSdk::BannerState& banner) {
  const AdInfo info = InfoOf(adUnitId, banner.ad.get());
  DesktopAdService::ShowBanner(AdsPlatform::Applovin, banner.ad, [adUnitId, info] {
    ApplovinSdk::Banner.OnAdClickedEvent.Invoke(adUnitId, info);
    ApplovinSdk::Banner.OnAdExpandedEvent.Invoke(adUnitId, info);
    // Deferred so that collapsed comes after the click's other two notices rather than in the same
    // call.
    DesktopSdk::After(0, [adUnitId, info] { ApplovinSdk::Banner.OnAdCollapsedEvent.Invoke(adUnitId, info); });
  });
  // Raised each time a banner is put up: at every ShowBanner with an advert loaded, and at every
  // load answered while shown. It goes out before this function returns.
  ApplovinSdk::Banner.OnAdRevenuePaidEvent.Invoke(adUnitId, info);
}

}  // namespace

void ApplovinSdk::InitializeSdk() {
  DesktopSdk::AnswerStart(AdsPlatform::Applovin,
                          [](bool started) { OnSdkInitializedEvent.Invoke(SdkConfiguration{started}); });
}

void ApplovinSdk::LoadInterstitial(const std::string& adUnitId) {
  LoadFullScreen(AdFormat::Interstitial, Units().interstitials, Interstitial, adUnitId);
}

bool ApplovinSdk::IsInterstitialReady(const std::string& adUnitId) { return Holds(Units().interstitials, adUnitId); }

// The two unnamed arguments, placement and custom data, have no effect on the desktop.
void ApplovinSdk::ShowInterstitial(const std::string& adUnitId, const std::string&, const std::string&) {
  ShowFullScreen(AdFormat::Interstitial, Units().interstitials, Interstitial, adUnitId);
}

void ApplovinSdk::LoadRewardedAd(const std::string& adUnitId) {
  LoadFullScreen(AdFormat::Rewarded, Units().rewarded, Rewarded, adUnitId);
}

bool ApplovinSdk::IsRewardedAdReady(const std::string& adUnitId) { return Holds(Units().rewarded, adUnitId); }

void ApplovinSdk::ShowRewardedAd(const std::string& adUnitId, const std::string&, const std::string&) {
  ShowFullScreen(AdFormat::Rewarded, Units().rewarded, Rewarded, adUnitId);
}

void ApplovinSdk::CreateBanner(const std::string& adUnitId, BannerPosition position) {
  // This entry is what the other banner calls look for; until it exists they warn and do nothing.
  BannerState& banner = Units().banners[adUnitId];
  banner = BannerState{};
  banner.position = position;
}

void ApplovinSdk::SetBannerBackgroundColor(const std::string& adUnitId, engine::Color color) {
  if (BannerState* banner = BannerNamed(adUnitId, "SetBannerBackgroundColor")) banner->background = color;
}

void ApplovinSdk::StopBannerAutoRefresh(const std::string& adUnitId) {
  if (BannerState* banner = BannerNamed(adUnitId, "StopBannerAutoRefresh")) banner->autoRefresh = false;
}

void ApplovinSdk::LoadBanner(const std::string& adUnitId) {
  if (!BannerNamed(adUnitId, "LoadBanner")) return;
  DesktopAdService::Load(AdsPlatform::Applovin, AdFormat::Banner, [adUnitId](DesktopAdLoad load) {
    // Looked up again by id, as a pointer taken before the load could dangle by the time the
    // answer comes.
    auto it = Units().banners.find(adUnitId);
    if (it == Units().banners.end()) return;  // gone with a Reset
    BannerState& banner = it->second;
    if (load.outcome == HouseAdOutcome::Loaded && load.ad) {
      banner.ad = load.ad;
      // A banner already shown goes up before its loaded notice, so listeners hear revenue paid
      // first. A failed load leaves the previous advert in place.
      if (banner.shown) PutUp(adUnitId, banner);
      Banner.OnAdLoadedEvent.Invoke(adUnitId, InfoOf(adUnitId, load.ad.get()));
    } else {
      Banner.OnAdLoadFailedEvent.Invoke(adUnitId, ErrorOf(load));
    }
  });
}

void ApplovinSdk::ShowBanner(const std::string& adUnitId) {
  BannerState* banner = BannerNamed(adUnitId, "ShowBanner");
  if (!banner) return;
  // Remembered even with no advert yet; the answer to a later LoadBanner then puts the banner up.
  banner->shown = true;
  if (banner->ad) PutUp(adUnitId, *banner);
}

void ApplovinSdk::HideBanner(const std::string& adUnitId) {
  BannerState* banner = BannerNamed(adUnitId, "HideBanner");
  if (!banner) return;
  // The service is told only the network, not the unit. The check keeps hiding a unit that is not
  // shown from taking down another unit's banner. The advert is kept, so ShowBanner can bring it
  // back without a load.
  if (banner->shown) DesktopAdService::HideBanner(AdsPlatform::Applovin);
  banner->shown = false;
}

const ApplovinSdk::BannerState* ApplovinSdk::BannerOf(const std::string& adUnitId) {
  // Unlike BannerNamed this gives no warning, so it can be used to ask whether a banner exists.
  auto it = Units().banners.find(adUnitId);
  return it == Units().banners.end() ? nullptr : &it->second;
}

void ApplovinSdk::Reset() {
  OnSdkInitializedEvent.RemoveAllListeners();
  sdkKey.clear();
  // Listeners are dropped, not the channels: ids handed out earlier are never given again, so
  // a worker that outlives a Reset cannot remove a newer worker's listener.
  for (FullScreenChannel* c : {&Interstitial, &Rewarded}) {
    c->OnAdLoadedEvent.RemoveAllListeners();
    c->OnAdLoadFailedEvent.RemoveAllListeners();
    c->OnAdDisplayedEvent.RemoveAllListeners();
    c->OnAdDisplayFailedEvent.RemoveAllListeners();
    c->OnAdClickedEvent.RemoveAllListeners();
    c->OnAdRevenuePaidEvent.RemoveAllListeners();
    c->OnAdHiddenEvent.RemoveAllListeners();
    c->OnAdReceivedRewardEvent.RemoveAllListeners();
  }
  Banner.OnAdLoadedEvent.RemoveAllListeners();
  Banner.OnAdLoadFailedEvent.RemoveAllListeners();
  Banner.OnAdClickedEvent.RemoveAllListeners();
  Banner.OnAdRevenuePaidEvent.RemoveAllListeners();
  Banner.OnAdExpandedEvent.RemoveAllListeners();
  Banner.OnAdCollapsedEvent.RemoveAllListeners();
  // Assigned in place, so the map references held by full-screen loads still waiting remain valid.
  // Banner loads still waiting find no entry and end quietly.
  Units() = State{};
}

}  // namespace pq
