// ApplovinSdk: the desktop stand-in of the Applovin advert network's SDK: the operations and
// notices the game uses of it. The start-up answers as DesktopSdk's scripts say; loads, shows
// and banners go through the desktop ad service (DesktopAdService), as the network's own
// servers and screens would on a phone.
//
// Ad units are named by their id. The notices of a format come on one channel shared by all ad
// units of that format (Interstitial, Rewarded, Banner), each notice naming its ad unit; they
// come a frame or more after the call that caused them, on the main thread. The SDK is
// process-wide on a phone, hence static here; Reset() brings back a fresh process (tests).
#pragma once

#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/ui/UiEvent.h"

namespace pq {

struct DesktopAd;

struct ApplovinSdk {
  struct SdkConfiguration {
    bool isSuccessfullyInitialized = false;
  };
  static inline engine::ui::UiEvent<SdkConfiguration> OnSdkInitializedEvent;
  static inline std::string sdkKey;
  static void SetSdkKey(std::string key) { sdkKey = std::move(key); }
  static void InitializeSdk();

  // Which advert a notice is about.
  struct AdInfo {
    std::string adUnitIdentifier;
    std::string networkName;         // who served it
    std::string creativeIdentifier;  // the served advert's id
    double revenue = 0;              // the desktop's house adverts earn nothing
  };
  struct ErrorInfo {
    int code = 0;
    std::string message;
  };
  static constexpr int kErrorNoFill = 204;
  static constexpr int kErrorUnspecified = -1;
  static constexpr int kErrorAdNotReady = -24;
  struct Reward {
    std::string label;
    int amount = 0;
  };

  // The notices of the interstitial or of the rewarded ad units. OnAdReceivedRewardEvent is
  // raised for rewarded adverts only, when they have earned their reward.
  struct FullScreenChannel {
    engine::ui::UiEvent<std::string, AdInfo> OnAdLoadedEvent;
    engine::ui::UiEvent<std::string, ErrorInfo> OnAdLoadFailedEvent;
    engine::ui::UiEvent<std::string, AdInfo> OnAdDisplayedEvent;
    engine::ui::UiEvent<std::string, ErrorInfo, AdInfo> OnAdDisplayFailedEvent;
    engine::ui::UiEvent<std::string, AdInfo> OnAdClickedEvent;
    engine::ui::UiEvent<std::string, AdInfo> OnAdRevenuePaidEvent;
    engine::ui::UiEvent<std::string, AdInfo> OnAdHiddenEvent;
    engine::ui::UiEvent<std::string, Reward, AdInfo> OnAdReceivedRewardEvent;
  };
  // A click opens the banner's page outside the game: clicked and expanded at the click,
  // collapsed on the next frame, as the game is back in front at once.
  struct BannerChannel {
    engine::ui::UiEvent<std::string, AdInfo> OnAdLoadedEvent;
    engine::ui::UiEvent<std::string, ErrorInfo> OnAdLoadFailedEvent;
    engine::ui::UiEvent<std::string, AdInfo> OnAdClickedEvent;
    engine::ui::UiEvent<std::string, AdInfo> OnAdRevenuePaidEvent;
    engine::ui::UiEvent<std::string, AdInfo> OnAdExpandedEvent;
    engine::ui::UiEvent<std::string, AdInfo> OnAdCollapsedEvent;
  };
  static inline FullScreenChannel Interstitial;
  static inline FullScreenChannel Rewarded;
  static inline BannerChannel Banner;

  // Full-screen adverts: a load keeps one advert per ad unit until it is shown (a newer load
  // replaces it); a show takes it, and fails (display-failed) when the unit holds none.
  static void LoadInterstitial(const std::string& adUnitId);
  static bool IsInterstitialReady(const std::string& adUnitId);
  static void ShowInterstitial(const std::string& adUnitId, const std::string& placement = "",
                               const std::string& customData = "");
  static void LoadRewardedAd(const std::string& adUnitId);
  static bool IsRewardedAdReady(const std::string& adUnitId);
  static void ShowRewardedAd(const std::string& adUnitId, const std::string& placement = "",
                             const std::string& customData = "");

  // Banners: created once per ad unit, then loaded, shown and hidden. A shown banner is up
  // whenever it holds an advert (a load answered while shown puts the new one up). The desktop
  // puts every banner at the bottom centre and never refreshes one by itself, so the position
  // and the automatic refresh are only kept, as the calls left them.
  enum class BannerPosition { TopCenter, BottomCenter };
  struct BannerState {
    BannerPosition position = BannerPosition::BottomCenter;
    engine::Color background = engine::Color::clear();
    bool autoRefresh = true;
    bool shown = false;
    std::shared_ptr<const DesktopAd> ad;  // the last loaded
  };
  static void CreateBanner(const std::string& adUnitId, BannerPosition position);
  static void SetBannerBackgroundColor(const std::string& adUnitId, engine::Color color);
  static void StopBannerAutoRefresh(const std::string& adUnitId);
  static void LoadBanner(const std::string& adUnitId);
  static void ShowBanner(const std::string& adUnitId);
  static void HideBanner(const std::string& adUnitId);
  // nullptr for an ad unit never created.
  static const BannerState* BannerOf(const std::string& adUnitId);

  // Back to a fresh process (tests): no key, no subscriber, no ad unit.
  static void Reset();
};

}  // namespace pq
