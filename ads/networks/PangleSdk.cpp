/*
 * Runs Pangle adverts on the desktop by turning the service's answers into notices on the advert
 * objects. A load goes through StartLoad, which keeps the advert it gets in `ad_`; a show hands
 * `ad_` to the service together with callbacks that raise the object's events. Those callbacks
 * hold the object weakly and look it up again through Alive, so one that is gone or destroyed
 * stays silent. A show needs a finished load before it, and a full-screen advert needs a new load
 * after each successful show. The banner objects share one record, `bannerOnScreen`, of whose
 * banner is up.
 */
#include "ads/networks/PangleSdk.h"

#include <utility>

#include "ads/networks/DesktopAdService.h"
#include "ads/networks/DesktopSdk.h"

namespace pq {

namespace {

// The object, if it still exists and is not destroyed.
template <class T>
std::shared_ptr<T> Alive(const std::weak_ptr<T>& object) {
  // The returned pointer also keeps the object alive while its listeners run, even if one of them
  // drops the last outside reference.
  std::shared_ptr<T> me = object.lock();
  return me && !me->destroyed() ? me : nullptr;
}

}  // namespace

void PangleSdk::Init(PangleConfig c) {
  config = std::move(c);
  // A good start reports code 0 with an empty message, a refused one 4000 with the reason.
  DesktopSdk::AnswerStart(AdsPlatform::Pangle, [](bool started) {
    OnInitFinished.Invoke(started, started ? 0 : 4000, started ? "" : "the desktop network refused to start");
  });
}

void PangleSdk::Reset() {
  OnInitFinished.RemoveAllListeners();
  config = {};
  bannerOnScreen.reset();
}

void PangleAd::Destroy() {
  if (destroyed_) return;
  // From here Alive refuses this object, which silences the answers and notices still on their
  // way.
  destroyed_ = true;
  ad_.reset();
  // Only the object that owns the banner on screen may take it down: destroying an older banner
  // after a newer one was shown leaves the newer one up.
  if (PangleSdk::bannerOnScreen.lock().get() == this) {
    PangleSdk::bannerOnScreen.reset();
    DesktopAdService::HideBanner(AdsPlatform::Pangle);
  }
}

void PangleAd::StartLoad() {
  if (destroyed_) return;
  // Each load takes the next number and its answer must still match it. With loads 1 and 2 under
  // way, answer 1 finds the counter at 2 and is dropped, whichever comes first.
  const int generation = ++loadGeneration_;
  // The previous advert goes at once, so loaded() is false until the answer and stays false if the
  // load fails.
  ad_.reset();
  std::weak_ptr<PangleAd> self = weak_from_this();
  DesktopAdService::Load(AdsPlatform::Pangle, format_, [self, generation](DesktopAdLoad answer) {
    std::shared_ptr<PangleAd> me = Alive(self);
    if (!me || me->loadGeneration_ != generation) return;  // destroyed, or a newer load asked
    if (answer.outcome == HouseAdOutcome::Loaded && answer.ad) {
      me->ad_ = std::move(answer.ad);
      me->OnLoad.Invoke();
      return;
    }
    const bool noFill = answer.outcome == HouseAdOutcome::NoFill;
    // The service's own message wins; the fixed texts only fill in for an empty one.
    std::string message = !answer.message.empty() ? answer.message : noFill ? "no fill" : "the load failed";
    me->OnLoadFailed.Invoke(noFill ? PangleErrorCode::kNoFill : PangleErrorCode::kLoadError, message);
  });
}

void PangleAd::Later(std::function<void(PangleAd&)> notify) {
  std::weak_ptr<PangleAd> self = weak_from_this();
  DesktopSdk::After(0, [self, notify = std::move(notify)] {
    if (std::shared_ptr<PangleAd> me = Alive(self)) notify(*me);
  });
}

// ---- banner ----

std::shared_ptr<PangleBannerAd> PangleBannerAd::Create(std::string slotId) {
  // The constructor is private, so make_shared cannot reach it. The object must be owned by a
  // shared_ptr from the start, because loads and shows take weak references from it.
  return std::shared_ptr<PangleBannerAd>(new PangleBannerAd(std::move(slotId)));
}

void PangleBannerAd::Load(PangleBannerSize size, PangleBannerPosition position) {
  size_ = size;
  position_ = position;
  StartLoad();
}

void PangleBannerAd::Show() {
  if (destroyed_ || !ad_) return;
  std::weak_ptr<PangleAd> self = weak_from_this();
  DesktopAdService::ShowBanner(AdsPlatform::Pangle, ad_, [self] {
    if (std::shared_ptr<PangleAd> me = Alive(self)) me->OnClicked.Invoke();
  });
  // Takes the record over from any banner shown before, so that one's Destroy no longer hides the
  // strip.
  PangleSdk::bannerOnScreen = self;
  Later([](PangleAd& me) { me.OnShowed.Invoke(); });
}

// ---- interstitial ----

std::shared_ptr<PangleInterstitialAd> PangleInterstitialAd::Create(std::string slotId) {
  return std::shared_ptr<PangleInterstitialAd>(new PangleInterstitialAd(std::move(slotId)));
}

void PangleInterstitialAd::Load(const PangleAdRequest&) { StartLoad(); }

void PangleInterstitialAd::Show() {
  if (destroyed_) return;
  // Cast down to the derived type because OnShowFailed is not part of PangleAd.
  std::weak_ptr<PangleInterstitialAd> self = std::static_pointer_cast<PangleInterstitialAd>(shared_from_this());
  FullScreenNotices notices;
  notices.shown = [self] {
    if (auto me = Alive(self)) {
      // Cleared here and not in Show itself, so a show that fails before this point keeps its
      // advert. The showFailed notice relies on that: `ad_` still set gives kShowError, empty
      // gives kNotLoaded.
      me->ad_.reset();  // on screen: used up
      me->OnShowed.Invoke();
    }
  };
  notices.clicked = [self] {
    if (auto me = Alive(self)) me->OnClicked.Invoke();
  };
  notices.closed = [self](bool) {
    if (auto me = Alive(self)) me->OnDismissed.Invoke();
  };
  notices.showFailed = [self](const std::string& message) {
    if (auto me = Alive(self))
      me->OnShowFailed.Invoke(me->ad_ ? PangleErrorCode::kShowError : PangleErrorCode::kNotLoaded, message);
  };
  // Without a loaded advert the service fails the show, as the network would.
  DesktopAdService::ShowFullScreen(AdsPlatform::Pangle, AdFormat::Interstitial, ad_, std::move(notices));
}

// ---- rewarded ----

std::shared_ptr<PangleRewardedAd> PangleRewardedAd::Create(std::string slotId) {
  return std::shared_ptr<PangleRewardedAd>(new PangleRewardedAd(std::move(slotId)));
}

void PangleRewardedAd::Load(const PangleAdRequest&) { StartLoad(); }

void PangleRewardedAd::Show() {
  if (destroyed_) return;
  std::weak_ptr<PangleRewardedAd> self = std::static_pointer_cast<PangleRewardedAd>(shared_from_this());
  // Shared by the rewarded and closed callbacks, which both outlive this call and may come in
  // either order.
  auto earned = std::make_shared<bool>(false);
  FullScreenNotices notices;
  notices.shown = [self] {
    if (auto me = Alive(self)) {
      me->ad_.reset();
      me->OnShowed.Invoke();
    }
  };
  notices.clicked = [self] {
    if (auto me = Alive(self)) me->OnClicked.Invoke();
  };
  notices.rewarded = [self, earned] {
    *earned = true;
    if (auto me = Alive(self)) me->OnEarnedReward.Invoke("reward", 1);
  };
  notices.closed = [self, earned](bool watchedToEnd) {
    auto me = Alive(self);
    if (!me) return;
    // Watched to its end, the reward may still be on its way; closed early it never comes.
    if (!watchedToEnd && !*earned) me->OnEarnRewardFailed.Invoke(PangleErrorCode::kNotWatched, "closed before its end");
    // Asked again because a listener of OnEarnRewardFailed may have destroyed the object just
    // above.
    if (!me->destroyed()) me->OnDismissed.Invoke();
  };
  notices.showFailed = [self](const std::string& message) {
    if (auto me = Alive(self))
      me->OnShowFailed.Invoke(me->ad_ ? PangleErrorCode::kShowError : PangleErrorCode::kNotLoaded, message);
  };
  DesktopAdService::ShowFullScreen(AdsPlatform::Pangle, AdFormat::Rewarded, ad_, std::move(notices));
}

}  // namespace pq
