// GoogleMobileAds: the desktop stand-in of the Google advert network's SDK: the operations and
// notices the game uses of it. The start-up answers as DesktopSdk's scripts say; loads, shows
// and banners go through the desktop ad service (DesktopAdService), as the network's own
// servers and screens would on a phone.
//
// Adverts are objects with notices of their own: a BannerView made for an ad unit, and
// InterstitialAd / RewardedAd objects handed over by a static Load's completion handler. Every
// notice and completion comes a frame or more after the call that caused it, on the main
// thread. Lifetime: the objects are shared; one that is destroyed (Destroy, or its last owner
// gone) raises no notice any more and takes its banner down. A rewarded advert's reward
// handler is kept until that show is over, even when the advert object goes first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/ui/UiEvent.h"

namespace pq {

struct DesktopAd;

struct GoogleMobileAds {
  struct InitializationStatus {
    bool ready = false;
  };
  static void Initialize(std::function<void(InitializationStatus)> completion);

  struct AdRequest {};  // an empty request: no keywords, no extras
  struct AdError {
    int code = 0;
    std::string message;
  };
  static constexpr int kErrorInternal = 0;
  static constexpr int kErrorNetwork = 2;
  static constexpr int kErrorNoFill = 3;
  static constexpr int kErrorAdNotReady = 4;
  struct AdValue {
    int64_t valueMicros = 0;  // the desktop's house adverts earn nothing
    std::string currencyCode = "USD";
  };
  struct Reward {
    std::string type;
    double amount = 0;
  };
  struct AdSize {
    int width = 0;
    int height = 0;
  };
  static constexpr AdSize kBannerSize{320, 50};  // the standard banner
  enum class AdPosition { Top, Bottom };

  // A banner for one ad unit. It is visible from its creation: a load answered while visible
  // puts the banner up; Hide keeps it loaded but out of sight. A click opens its page outside
  // the game: full-screen-opened at the click, full-screen-closed on the next frame, as the
  // game is back in front at once.
  class BannerView : public std::enable_shared_from_this<BannerView> {
   public:
    static std::shared_ptr<BannerView> Create(std::string adUnitId, AdSize size, AdPosition position);
    ~BannerView();

    engine::ui::UiEvent<> OnBannerAdLoaded;
    engine::ui::UiEvent<AdError> OnBannerAdLoadFailed;
    engine::ui::UiEvent<> OnAdClicked;
    engine::ui::UiEvent<AdValue> OnAdPaid;
    engine::ui::UiEvent<> OnAdFullScreenContentOpened;
    engine::ui::UiEvent<> OnAdFullScreenContentClosed;

    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();

    const std::string& adUnitId() const { return adUnitId_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }
    bool visible() const { return visible_; }
    bool destroyed() const { return destroyed_; }

   private:
    BannerView(std::string adUnitId, AdSize size, AdPosition position)
        : adUnitId_(std::move(adUnitId)), size_(size), position_(position) {}
    void PutUp();

    std::string adUnitId_;
    AdSize size_;
    AdPosition position_;
    bool visible_ = true;
    bool destroyed_ = false;
    bool up_ = false;  // its advert is the banner on screen
    std::shared_ptr<const DesktopAd> ad_;
  };

  // What interstitial and rewarded adverts share: their notices, whether they can be shown
  // (loaded, not shown yet, not destroyed), and how a show goes.
  class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
   public:
    virtual ~FullScreenAd() = default;

    engine::ui::UiEvent<AdValue> OnAdPaid;
    engine::ui::UiEvent<> OnAdImpressionRecorded;
    engine::ui::UiEvent<> OnAdClicked;
    engine::ui::UiEvent<> OnAdFullScreenContentOpened;
    engine::ui::UiEvent<> OnAdFullScreenContentClosed;
    engine::ui::UiEvent<AdError> OnAdFullScreenContentFailed;

    bool CanShowAd() const { return ad_ && !shown_ && !destroyed_; }
    void Destroy() { destroyed_ = true; }
    const std::string& adUnitId() const { return adUnitId_; }

   protected:
    FullScreenAd(std::string adUnitId, std::shared_ptr<const DesktopAd> ad)
        : adUnitId_(std::move(adUnitId)), ad_(std::move(ad)) {}
    // One show per advert; one that cannot be shown answers full-screen-failed.
    void ShowAs(bool rewarded, std::function<void(Reward)> rewardHandler);

   private:
    std::string adUnitId_;
    std::shared_ptr<const DesktopAd> ad_;
    bool shown_ = false;
    bool destroyed_ = false;
  };

  class InterstitialAd : public FullScreenAd {
   public:
    // Exactly one of the two is set: the advert, or why there is none.
    using LoadCompletion = std::function<void(std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, LoadCompletion completion);
    void Show() { ShowAs(false, {}); }

   private:
    using FullScreenAd::FullScreenAd;
  };

  class RewardedAd : public FullScreenAd {
   public:
    using LoadCompletion = std::function<void(std::shared_ptr<RewardedAd> ad, std::optional<AdError> error)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, LoadCompletion completion);
    // `rewardHandler` is called once the advert has earned its reward.
    void Show(std::function<void(Reward)> rewardHandler) { ShowAs(true, std::move(rewardHandler)); }

   private:
    using FullScreenAd::FullScreenAd;
  };

  // Back to a fresh process (tests).
  static void Reset();
};

}  // namespace pq
