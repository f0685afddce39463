// IronSourceSdk: the desktop stand-in of the IronSource advert network's SDK: the operations and
// notices the game uses of it. What its start-up answers comes from DesktopSdk's scripts; its
// adverts come from the desktop ad service. The SDK is process-wide on a phone, hence static.
//
// The SDK holds one banner, one interstitial and one rewarded video for the whole game (no ad
// unit is named). Readiness is asked of it. After a full-screen show ends (closed, or failed to
// show) it loads its next advert of that format by itself, as the phone SDK does. Its notices
// are events that listeners subscribe to and must leave before they are gone.
// While the application is paused (OnApplicationPause(true)) the notices are held and come, in
// their order, once it is resumed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/UiEvent.h"

namespace pq {

struct DesktopAd;

struct IronSourceSdk {
  struct Error {
    int code = 0;
    std::string message;
  };
  enum class BannerSize { Standard };  // 320 x 50
  enum class BannerPosition { Top, Bottom };

  // The listeners one subscriber added to the SDK's events, removed together when it goes.
  class Subscriptions {
   public:
    Subscriptions() = default;
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;
    ~Subscriptions() {
      for (auto& leave : leave_) leave();
    }
    template <class... Args>
    void Add(engine::ui::UiEvent<Args...>& event, typename engine::ui::UiEvent<Args...>::Listener listener) {
      const int id = event.AddListener(std::move(listener));
      leave_.push_back([&event, id] { event.RemoveListener(id); });
    }

   private:
    std::vector<std::function<void()>> leave_;
  };

  // --- start-up
  static inline engine::ui::UiEvent<> onSdkInitializationCompletedEvent;
  static inline std::string appKey;
  static inline bool adaptersDebug = false;
  static inline int validations = 0;
  static void ValidateIntegration() { ++validations; }
  static void SetAdaptersDebug(bool on) { adaptersDebug = on; }
  static void Init(std::string key);

  // --- the banner. Once loaded it is displayed at its position unless hidden first.
  static void LoadBanner(BannerSize size, BannerPosition position);
  static void DisplayBanner();
  static void HideBanner();
  static bool BannerLoaded() { return banner_ != nullptr; }
  static inline engine::ui::UiEvent<> bannerLoaded;
  static inline engine::ui::UiEvent<const Error&> bannerLoadFailed;
  static inline engine::ui::UiEvent<> bannerClicked;
  static inline engine::ui::UiEvent<> bannerScreenPresented;  // a full screen opened from the banner
  static inline engine::ui::UiEvent<> bannerScreenDismissed;
  static inline engine::ui::UiEvent<> bannerLeftApplication;  // a click opened another program

  // --- the interstitial
  static void LoadInterstitial();
  static bool InterstitialReady() { return interstitial_ != nullptr; }
  static void ShowInterstitial();
  static inline engine::ui::UiEvent<> interstitialReady;
  static inline engine::ui::UiEvent<const Error&> interstitialLoadFailed;
  static inline engine::ui::UiEvent<> interstitialOpened;
  static inline engine::ui::UiEvent<> interstitialShowSucceeded;
  static inline engine::ui::UiEvent<const Error&> interstitialShowFailed;
  static inline engine::ui::UiEvent<> interstitialClicked;
  static inline engine::ui::UiEvent<> interstitialClosed;

  // --- the rewarded video
  static void LoadRewardedVideo();
  static bool RewardedVideoAvailable() { return rewardedVideo_ != nullptr; }
  static void ShowRewardedVideo();
  static inline engine::ui::UiEvent<> rewardedVideoAvailable;
  static inline engine::ui::UiEvent<const Error&> rewardedVideoLoadFailed;
  static inline engine::ui::UiEvent<> rewardedVideoOpened;
  static inline engine::ui::UiEvent<> rewardedVideoClicked;
  static inline engine::ui::UiEvent<> rewardedVideoRewarded;  // may come after the close
  static inline engine::ui::UiEvent<const Error&> rewardedVideoShowFailed;
  static inline engine::ui::UiEvent<> rewardedVideoClosed;

  // --- the application's pause and resume (IronSourceAdHandler)
  static void OnApplicationPause(bool paused);
  static bool paused() { return paused_; }

  // Back to a fresh process: no advert, no listener, not paused (tests).
  static void Reset();

 private:
  // Runs a notice now, or holds it while paused.
  static void Notify(std::function<void()> notice);
  static void LoadFullScreen(bool rewarded);
  static void ShowFullScreen(bool rewarded);

  static inline std::shared_ptr<const DesktopAd> banner_, interstitial_, rewardedVideo_;
  static inline bool bannerHidden_ = false;
  static inline bool paused_ = false;
  static inline std::vector<std::function<void()>> held_;
  static inline int generation_ = 0;  // answers to requests made before a Reset are dropped
};

}  // namespace pq
