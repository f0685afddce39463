/*
 * Keeps the Unity network's state in statics and serves adverts by placement id. Load files an
 * advert under its placement, and Show takes it out again and passes it to the service with
 * notices for the listener. The banner runs beside this with a single slot, so LoadBanner must
 * have succeeded before ShowBanner does anything. Requests for adverts and banner notices carry
 * the value of `generation_` at the time of the call, and Reset raises it, so answers from before
 * a Reset change nothing afterwards.
 */
#include "ads/networks/UnitySdk.h"

#include <utility>

#include "ads/networks/DesktopAdService.h"
#include "ads/networks/DesktopSdk.h"

namespace pq {

namespace {

const std::map<std::string, AdFormat>& DefaultPlacements() {
  static const std::map<std::string, AdFormat> defaults = {{"Banner_Android", AdFormat::Banner},
                                                           {"Interstitial_Android", AdFormat::Interstitial},
                                                           {"Rewarded_Android", AdFormat::Rewarded}};
  return defaults;
}

}  // namespace

void UnitySdk::Initialize(std::string id, bool test, std::weak_ptr<InitializationListener> weak) {
  gameId = std::move(id);
  testMode = test;
  DesktopSdk::AnswerStart(AdsPlatform::Unity, [weak](bool started) {
    std::shared_ptr<InitializationListener> listener = weak.lock();
    // With the listener gone the answer is dropped whole: isInitialized is set only when there is
    // someone to tell.
    if (!listener) return;
    if (started) {
      isInitialized = true;
      listener->OnInitializationComplete();
    } else {
      listener->OnInitializationFailed(1, "the desktop network refused to start");
    }
  });
}

void UnitySdk::DeclarePlacement(const std::string& placementId, AdFormat format) { placements_[placementId] = format; }

AdFormat UnitySdk::FormatOf(const std::string& placementId) {
  // Declared placements are searched first, so a declaration can override a default:
  // "Rewarded_Android" declared as Interstitial is served as Interstitial.
  if (auto it = placements_.find(placementId); it != placements_.end()) return it->second;
  if (auto it = DefaultPlacements().find(placementId); it != DefaultPlacements().end()) return it->second;
  return AdFormat::Interstitial;  // an undeclared placement is a plain full-screen one
}

void UnitySdk::Load(const std::string& placementId, std::weak_ptr<LoadListener> weak) {
  const int generation = generation_;
  DesktopAdService::Load(
      AdsPlatform::Unity, FormatOf(placementId), [generation, placementId, weak](DesktopAdLoad answer) {
        if (generation != generation_) return;
        if (answer.outcome == HouseAdOutcome::Loaded && answer.ad) {
          // Stored even when the listener is gone, so IsLoaded still turns true. A second load of
          // the same placement replaces the advert.
          loaded_[placementId] = answer.ad;
          if (std::shared_ptr<LoadListener> listener = weak.lock()) listener->OnAdLoaded(placementId);
          return;
        }
        std::shared_ptr<LoadListener> listener = weak.lock();
        if (!listener) return;
        const bool noFill = answer.outcome == HouseAdOutcome::NoFill;
        listener->OnAdFailedToLoad(placementId, noFill ? LoadError::NoFill : LoadError::Internal,
                                   answer.message.empty() ? (noFill ? "no fill" : "load failed") : answer.message);
      });
}

bool UnitySdk::IsLoaded(const std::string& placementId) { return loaded_.contains(placementId); }

void UnitySdk::Show(const std::string& placementId, std::weak_ptr<ShowListener> weak) {
  std::shared_ptr<const DesktopAd> ad;
  if (auto it = loaded_.find(placementId); it != loaded_.end()) {
    ad = it->second;
    // Spent at the request, not once on screen: IsLoaded is false right away, and even a failed
    // show needs a new Load.
    loaded_.erase(it);
  }
  // Settled now, because `ad` is moved into the service below and the failure notice could no
  // longer tell whether there was one.
  const ShowError error = ad ? ShowError::Internal : ShowError::NotReady;
  const int generation = generation_;
  // Each notice finds its listener afresh: one gone meanwhile hears nothing.
  auto with = [generation, weak](auto call) {
    if (generation != generation_) return;
    if (std::shared_ptr<ShowListener> listener = weak.lock()) call(*listener);
  };
  FullScreenNotices notices;
  // The inner lambda can capture by reference because `with` runs it before returning; the outer
  // one is kept by the service and so copies the id.
  notices.shown = [with, placementId] { with([&](ShowListener& l) { l.OnShowStarted(placementId); }); };
  notices.clicked = [with, placementId] { with([&](ShowListener& l) { l.OnShowClicked(placementId); }); };
  notices.closed = [with, placementId](bool watchedToEnd) {
    with([&](ShowListener& l) {
      l.OnShowCompleted(placementId, watchedToEnd ? ShowCompletionState::Completed : ShowCompletionState::Skipped);
    });
  };
  notices.showFailed = [with, placementId, error](const std::string& message) {
    with([&](ShowListener& l) { l.OnShowFailed(placementId, error, message); });
  };
  DesktopAdService::ShowFullScreen(AdsPlatform::Unity, FormatOf(placementId), std::move(ad), std::move(notices));
}

void UnitySdk::LoadBanner(const std::string& placementId, BannerLoadOptions options) {
  const int generation = generation_;
  (void)placementId;  // the desktop serves one banner whatever the placement
  DesktopAdService::Load(AdsPlatform::Unity, AdFormat::Banner,
                         [generation, options = std::move(options)](DesktopAdLoad answer) {
                           if (generation != generation_) return;
                           if (answer.outcome == HouseAdOutcome::Loaded && answer.ad) {
                             banner_ = answer.ad;
                             if (options.loaded) options.loaded();
                             return;
                           }
                           // A failed load also forgets the banner loaded before it, so
                           // BannerIsLoaded turns false.
                           banner_ = nullptr;
                           if (options.failed) options.failed(answer.message.empty() ? "load failed" : answer.message);
                         });
}

void UnitySdk::ShowBanner(const std::string& placementId, BannerShowOptions options) {
  (void)placementId;
  if (!banner_) return;
  // Held in a static and read when a notice arrives, so after a second ShowBanner a notice still
  // pending from the first calls the second's callbacks.
  bannerShown_ = std::move(options);
  const int generation = generation_;
  DesktopAdService::ShowBanner(AdsPlatform::Unity, banner_, [generation] {
    if (generation == generation_ && bannerShown_.clicked) bannerShown_.clicked();
  });
  // Told on a later frame, as every notice of the SDK.
  DesktopSdk::After(0, [generation] {
    if (generation == generation_ && bannerShown_.shown) bannerShown_.shown();
  });
}

void UnitySdk::HideBanner(bool destroy) {
  // Asked before hiding, since afterwards the answer would be lost; `hidden` is told only for a
  // banner that really was up.
  const bool wasUp = DesktopAdService::BannerShown(AdsPlatform::Unity);
  DesktopAdService::HideBanner(AdsPlatform::Unity);
  if (destroy) banner_ = nullptr;
  if (!wasUp) return;
  const int generation = generation_;
  DesktopSdk::After(0, [generation] {
    // Uses the options of the last ShowBanner, which hiding leaves in place even with `destroy`.
    if (generation == generation_ && bannerShown_.hidden) bannerShown_.hidden();
  });
}

void UnitySdk::Reset() {
  isInitialized = false;
  isSupported = true;
  gameId.clear();
  testMode = false;
  placements_.clear();
  loaded_.clear();
  banner_ = nullptr;
  bannerShown_ = {};
  bannerPosition = BannerPosition::BottomCenter;
  // Raised, not set back to 0: otherwise a request made under 0 would match again after the Reset.
  ++generation_;
}

}  // namespace pq
