/*
 * Answers of the desktop ad service are turned into the events and completions of banner,
 * interstitial and rewarded objects. A banner object lives across loads and puts its advert up
 * whenever one arrives while it is visible; a full-screen object is made only after its load
 * succeeded and is good for one show. Because answers arrive frames later, callbacks hold these
 * objects by weak pointer and check for destruction before raising an event.
 */
#include "ads/networks/GoogleMobileAds.h"

#include "ads/networks/DesktopAdService.h"
#include "ads/networks/DesktopSdk.h"

namespace pq {

namespace {

using AdError = GoogleMobileAds::AdError;

// Every outcome but NoFill gets the network code, including a Loaded answer that has no advert.
AdError ErrorOf(const DesktopAdLoad& load) {
  return {load.outcome == HouseAdOutcome::NoFill ? GoogleMobileAds::kErrorNoFill : GoogleMobileAds::kErrorNetwork,
          load.message};
}

bool Filled(const DesktopAdLoad& load) { return load.outcome == HouseAdOutcome::Loaded && load.ad; }

}  // namespace

// A script that never answers leaves `completion` uncalled; a failed start calls it with ready
// false.
void GoogleMobileAds::Initialize(std::function<void(InitializationStatus)> completion) {
  DesktopSdk::AnswerStart(AdsPlatform::Google, [completion = std::move(completion)](bool started) {
    if (completion) completion(InitializationStatus{started});
  });
}

std::shared_ptr<GoogleMobileAds::BannerView> GoogleMobileAds::BannerView::Create(std::string adUnitId, AdSize size,
                                                                                 AdPosition position) {
  // The constructor is private, so make_shared cannot be used. The object must be owned by a
  // shared_ptr, or weak_from_this would be empty and every answer would be dropped.
  return std::shared_ptr<BannerView>(new BannerView(std::move(adUnitId), size, position));
}

GoogleMobileAds::BannerView::~BannerView() { Destroy(); }

void GoogleMobileAds::BannerView::LoadAd(const AdRequest&) {
  if (destroyed_) return;
  std::weak_ptr<BannerView> weak = weak_from_this();
  DesktopAdService::Load(AdsPlatform::Google, AdFormat::Banner, [weak](DesktopAdLoad load) {
    std::shared_ptr<BannerView> self = weak.lock();  // kept alive through its own notices
    if (!self || self->destroyed_) return;
    // A failed load leaves an earlier advert in `ad_`, and on screen if it was up.
    if (!Filled(load)) {
      self->OnBannerAdLoadFailed.Invoke(ErrorOf(load));
      return;
    }
    self->ad_ = load.ad;
    // The banner goes up before the loaded event, so a listener that calls Hide there takes down a
    // banner that is already showing. OnAdPaid is therefore raised before OnBannerAdLoaded.
    if (self->visible_) self->PutUp();
    self->OnBannerAdLoaded.Invoke();
  });
}

// Needs `ad_` to be set, which both callers make sure of: ShowBanner ignores a null advert, yet
// `up_` would still become true.
void GoogleMobileAds::BannerView::PutUp() {
  std::weak_ptr<BannerView> weak = weak_from_this();
  DesktopAdService::ShowBanner(AdsPlatform::Google, ad_, [weak] {
    std::shared_ptr<BannerView> self = weak.lock();
    if (!self || self->destroyed_) return;
    self->OnAdClicked.Invoke();
    self->OnAdFullScreenContentOpened.Invoke();
    // The weak pointer is captured again rather than `self`, so the wait does not keep a dropped
    // view alive.
    DesktopSdk::After(0, [weak] {
      if (std::shared_ptr<BannerView> back = weak.lock(); back && !back->destroyed_)
        back->OnAdFullScreenContentClosed.Invoke();
    });
  });
  up_ = true;
  OnAdPaid.Invoke(AdValue{});
}

// Before a load is answered this only marks the view visible. With an advert present each call
// puts it up again and raises OnAdPaid again.
void GoogleMobileAds::BannerView::Show() {
  if (destroyed_) return;
  visible_ = true;
  if (ad_) PutUp();
}

void GoogleMobileAds::BannerView::Hide() {
  visible_ = false;
  // The service knows banners by network only. Without `up_`, a view that never put one up would
  // take down the banner of another Google view.
  if (up_) DesktopAdService::HideBanner(AdsPlatform::Google);
  up_ = false;
}

void GoogleMobileAds::BannerView::Destroy() {
  // Destroy can run by hand and again from the destructor; the second run stops here.
  if (destroyed_) return;
  Hide();
  destroyed_ = true;
  ad_.reset();
}

void GoogleMobileAds::FullScreenAd::ShowAs(bool rewarded, std::function<void(Reward)> rewardHandler) {
  std::shared_ptr<const DesktopAd> ad;
  // Asked before `shown_` is set, since CanShowAd is false from then on. A second show passes a
  // null advert, which the service answers with showFailed, raised here as kErrorAdNotReady.
  if (CanShowAd()) ad = ad_;
  shown_ = true;
  std::weak_ptr<FullScreenAd> weak = weak_from_this();
  // Raises one of the advert's notices, unless the advert is gone.
  auto raise = [weak](auto notice) {
    // The generic arguments let one wrapper fit notices that carry nothing, a bool or a message.
    // The locked pointer keeps the advert alive while its listeners run, even if one of them drops
    // the last owner.
    return [weak, notice](auto&&... args) {
      if (std::shared_ptr<FullScreenAd> self = weak.lock(); self && !self->destroyed_) notice(*self, args...);
    };
  };
  FullScreenNotices notices;
  notices.shown = raise([](FullScreenAd& self) {
    self.OnAdFullScreenContentOpened.Invoke();
    self.OnAdImpressionRecorded.Invoke();
    self.OnAdPaid.Invoke(AdValue{});
  });
  notices.clicked = raise([](FullScreenAd& self) { self.OnAdClicked.Invoke(); });
  // This one does not go through `raise`, which would lose the reward together with the advert
  // object.
  if (rewarded && rewardHandler)
    notices.rewarded = [rewardHandler = std::move(rewardHandler)] { rewardHandler(Reward{"reward", 1}); };
  notices.closed = raise([](FullScreenAd& self, bool) { self.OnAdFullScreenContentClosed.Invoke(); });
  notices.showFailed = raise([](FullScreenAd& self, const std::string& message) {
    self.OnAdFullScreenContentFailed.Invoke(AdError{kErrorAdNotReady, message});
  });
  DesktopAdService::ShowFullScreen(AdsPlatform::Google, rewarded ? AdFormat::Rewarded : AdFormat::Interstitial,
                                   std::move(ad), std::move(notices));
}

void GoogleMobileAds::InterstitialAd::Load(const std::string& adUnitId, const AdRequest&, LoadCompletion completion) {
  DesktopAdService::Load(
      AdsPlatform::Google, AdFormat::Interstitial, [adUnitId, completion = std::move(completion)](DesktopAdLoad load) {
        if (!completion) return;
        if (!Filled(load)) {
          completion(nullptr, ErrorOf(load));
          return;
        }
        // The completion receives the only owner: unless it keeps the pointer, the advert is gone
        // when it returns.
        completion(std::shared_ptr<InterstitialAd>(new InterstitialAd(adUnitId, load.ad)), std::nullopt);
      });
}

void GoogleMobileAds::RewardedAd::Load(const std::string& adUnitId, const AdRequest&, LoadCompletion completion) {
  DesktopAdService::Load(AdsPlatform::Google, AdFormat::Rewarded,
                         [adUnitId, completion = std::move(completion)](DesktopAdLoad load) {
                           if (!completion) return;
                           if (!Filled(load)) {
                             completion(nullptr, ErrorOf(load));
                             return;
                           }
                           completion(std::shared_ptr<RewardedAd>(new RewardedAd(adUnitId, load.ad)), std::nullopt);
                         });
}

// Nothing to clear: the state lives in the advert objects, while scripts and the banner on screen
// have resets in DesktopSdk and DesktopAdService.
void GoogleMobileAds::Reset() {}

}  // namespace pq
