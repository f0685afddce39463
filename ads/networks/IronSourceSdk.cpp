/*
 * One slot each for the banner, the interstitial and the rewarded video is filled from the desktop
 * ad service. Its load answers and full-screen notices first pass a generation check, which drops
 * those belonging to a time before Reset, and then Notify, which runs them or queues them during a
 * pause. Slots are filled inside the notice, so readiness changes together with the event that
 * reports it. Start-up completion is raised directly, past both gates.
 */
#include "ads/networks/IronSourceSdk.h"

#include <utility>

#include "ads/networks/DesktopAdService.h"
#include "ads/networks/DesktopSdk.h"

namespace pq {

namespace {

// The stand-in's own error codes.
constexpr int kNoFill = 1;
constexpr int kLoadFailed = 2;
constexpr int kShowFailed = 3;

// A Loaded answer without an advert counts as a failed load, and an empty message is replaced by a
// fixed text.
IronSourceSdk::Error LoadError(const DesktopAdLoad& answer) {
  const bool noFill = answer.outcome == HouseAdOutcome::NoFill;
  return {noFill ? kNoFill : kLoadFailed,
          answer.message.empty() ? (noFill ? "no fill" : "load failed") : answer.message};
}

}  // namespace

void IronSourceSdk::Init(std::string key) {
  appKey = std::move(key);
  // The SDK reports completion only; a start that fails is silence, which the game times out.
  DesktopSdk::AnswerStart(AdsPlatform::IronSource, [](bool started) {
    if (started) onSdkInitializationCompletedEvent.Invoke();
  });
}

void IronSourceSdk::Notify(std::function<void()> notice) {
  if (paused_) {
    held_.push_back(std::move(notice));
    return;
  }
  notice();
}

void IronSourceSdk::OnApplicationPause(bool paused) {
  // Repeating the current state does nothing, so a second resume cannot run notices twice.
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) return;
  // A held notice that pauses the application again holds the ones after it once more.
  std::vector<std::function<void()>> held = std::move(held_);
  // A moved-from vector has no guaranteed content, hence the clear. With the list taken out first,
  // a notice that adds to `held_` does not disturb the loop below.
  held_.clear();
  for (auto& notice : held) Notify(std::move(notice));
}

void IronSourceSdk::LoadBanner(BannerSize, BannerPosition) {
  // The desktop has one banner place, the bottom centre, and one size.
  bannerHidden_ = false;
  // Compared again when the answer arrives: a request made at generation 4 is ignored once Reset
  // has moved the count to 5.
  const int generation = generation_;
  DesktopAdService::Load(AdsPlatform::IronSource, AdFormat::Banner, [generation](DesktopAdLoad answer) {
    if (generation != generation_) return;
    if (answer.outcome != HouseAdOutcome::Loaded || !answer.ad) {
      Notify([error = LoadError(answer)] {
        // Only the slot is emptied; a banner already on screen is not taken down here, and
        // DisplayBanner does nothing until a later load succeeds.
        banner_ = nullptr;
        bannerLoadFailed.Invoke(error);
      });
      return;
    }
    Notify([ad = answer.ad] {
      banner_ = ad;
      // Read when the notice runs, so a HideBanner during the load or a pause counts. The advert
      // is kept for a later DisplayBanner.
      if (!bannerHidden_) DisplayBanner();
      bannerLoaded.Invoke();
    });
  });
}

void IronSourceSdk::DisplayBanner() {
  // Cleared even with nothing loaded, so a display asked for during a load takes effect when the
  // banner arrives.
  bannerHidden_ = false;
  if (!banner_) return;
  DesktopAdService::ShowBanner(AdsPlatform::IronSource, banner_, [] {
    // Two separate notices: if a listener of the first pauses the application, the second is held.
    Notify([] { bannerClicked.Invoke(); });
    Notify([] { bannerLeftApplication.Invoke(); });
  });
}

void IronSourceSdk::HideBanner() {
  bannerHidden_ = true;
  DesktopAdService::HideBanner(AdsPlatform::IronSource);
}

void IronSourceSdk::LoadInterstitial() { LoadFullScreen(false); }
void IronSourceSdk::LoadRewardedVideo() { LoadFullScreen(true); }
void IronSourceSdk::ShowInterstitial() { ShowFullScreen(false); }
void IronSourceSdk::ShowRewardedVideo() { ShowFullScreen(true); }

// An advert that arrives during a pause does not count as ready until the resume. Unlike the
// banner's, a failed load here leaves the slot as it was.
void IronSourceSdk::LoadFullScreen(bool rewarded) {
  const int generation = generation_;
  DesktopAdService::Load(AdsPlatform::IronSource, rewarded ? AdFormat::Rewarded : AdFormat::Interstitial,
                         [generation, rewarded](DesktopAdLoad answer) {
                           if (generation != generation_) return;
                           if (answer.outcome != HouseAdOutcome::Loaded || !answer.ad) {
                             Notify([rewarded, error = LoadError(answer)] {
                               (rewarded ? rewardedVideoLoadFailed : interstitialLoadFailed).Invoke(error);
                             });
                             return;
                           }
                           Notify([rewarded, ad = answer.ad] {
                             (rewarded ? rewardedVideo_ : interstitial_) = ad;
                             (rewarded ? rewardedVideoAvailable : interstitialReady).Invoke();
                           });
                         });
}

// The slot is emptied at the call, not when the screen appears, so readiness turns false at once
// and a second show before the next load reports a failure.
void IronSourceSdk::ShowFullScreen(bool rewarded) {
  // The advert is spent by its show; with none loaded the service reports the show failed.
  std::shared_ptr<const DesktopAd> ad = std::exchange(rewarded ? rewardedVideo_ : interstitial_, nullptr);
  const int generation = generation_;
  // Checked at each notice, so a Reset in the middle of a show silences the rest of it and stops
  // the automatic load that would follow.
  auto live = [generation] { return generation == generation_; };
  FullScreenNotices notices;
  notices.shown = [live, rewarded] {
    if (!live()) return;
    Notify([rewarded] {
      if (rewarded) {
        rewardedVideoOpened.Invoke();
      } else {
        interstitialOpened.Invoke();
        interstitialShowSucceeded.Invoke();
      }
    });
  };
  notices.clicked = [live, rewarded] {
    if (live()) Notify([rewarded] { (rewarded ? rewardedVideoClicked : interstitialClicked).Invoke(); });
  };
  notices.rewarded = [live] {
    if (live()) Notify([] { rewardedVideoRewarded.Invoke(); });
  };
  // Whatever the end of a show, the SDK loads its next advert of the format by itself.
  notices.closed = [live, rewarded](bool) {
    if (!live()) return;
    Notify([rewarded] { (rewarded ? rewardedVideoClosed : interstitialClosed).Invoke(); });
    // Asked outside Notify, so the next load starts even during a pause; only its outcome is held.
    LoadFullScreen(rewarded);
  };
  notices.showFailed = [live, rewarded](const std::string& message) {
    if (!live()) return;
    Notify([rewarded, error = Error{kShowFailed, message}] {
      (rewarded ? rewardedVideoShowFailed : interstitialShowFailed).Invoke(error);
    });
    // This only refills the slot and shows nothing, so a show that keeps failing does not repeat
    // by itself.
    LoadFullScreen(rewarded);
  };
  DesktopAdService::ShowFullScreen(AdsPlatform::IronSource, rewarded ? AdFormat::Rewarded : AdFormat::Interstitial,
                                   std::move(ad), std::move(notices));
}

// The screen is left alone: a banner that is up comes down through DesktopAdService::Reset.
void IronSourceSdk::Reset() {
  onSdkInitializationCompletedEvent.RemoveAllListeners();
  appKey.clear();
  adaptersDebug = false;
  validations = 0;
  // Two lists are needed because the elements of one must share a type: events without arguments
  // here, those carrying an Error below. A new event belongs in the list of its type.
  for (auto* event : {&bannerLoaded, &bannerClicked, &bannerScreenPresented, &bannerScreenDismissed,
                      &bannerLeftApplication, &interstitialReady, &interstitialOpened, &interstitialShowSucceeded,
                      &interstitialClicked, &interstitialClosed, &rewardedVideoAvailable, &rewardedVideoOpened,
                      &rewardedVideoClicked, &rewardedVideoRewarded, &rewardedVideoClosed})
    event->RemoveAllListeners();
  for (auto* event : {&bannerLoadFailed, &interstitialLoadFailed, &interstitialShowFailed, &rewardedVideoLoadFailed,
                      &rewardedVideoShowFailed})
    event->RemoveAllListeners();
  banner_ = interstitial_ = rewardedVideo_ = nullptr;
  bannerHidden_ = false;
  paused_ = false;
  // Held notices are dropped, not run: they passed the generation check before being queued and
  // would not be checked again.
  held_.clear();
  ++generation_;
}

}  // namespace pq
