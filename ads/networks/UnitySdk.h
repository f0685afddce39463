// UnitySdk: the desktop stand-in of the Unity advert network's SDK: the operations and notices
// the game uses of it. What its start-up answers comes from DesktopSdk's scripts; its adverts
// come from the desktop ad service. The SDK is process-wide on a phone, hence static here.
//
// Adverts are loaded and shown by placement id. A full-screen placement serves the format it
// was declared with (DeclarePlacement; the desktop has no dashboard to say it), the three
// default placements are known already. Loads and shows report to listeners held weakly: a
// listener gone by the time of a notice hears nothing. The one banner is loaded and shown with
// options carrying its callbacks, at the position set for it; hiding it keeps it loaded.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ads/AdsTypes.h"

namespace pq {

struct DesktopAd;

struct UnitySdk {
  // --- start-up
  struct InitializationListener {
    virtual ~InitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(int error, const std::string& message) = 0;
  };
  static inline bool isInitialized = false;
  static inline bool isSupported = true;
  static inline std::string gameId;
  static inline bool testMode = false;
  // A listener gone by the time of the answer hears nothing.
  static void Initialize(std::string id, bool test, std::weak_ptr<InitializationListener> listener);

  // --- full-screen adverts
  enum class LoadError { NoFill, Internal, InvalidArgument };
  enum class ShowError { NotReady, AlreadyShowing, Internal };
  // How a show ended: watched to its end, left early, or not known.
  enum class ShowCompletionState { Completed, Skipped, Unknown };
  struct LoadListener {
    virtual ~LoadListener() = default;
    virtual void OnAdLoaded(const std::string& placementId) = 0;
    virtual void OnAdFailedToLoad(const std::string& placementId, LoadError error, const std::string& message) = 0;
  };
  struct ShowListener {
    virtual ~ShowListener() = default;
    virtual void OnShowFailed(const std::string& placementId, ShowError error, const std::string& message) = 0;
    virtual void OnShowStarted(const std::string& placementId) = 0;
    virtual void OnShowClicked(const std::string& placementId) = 0;
    virtual void OnShowCompleted(const std::string& placementId, ShowCompletionState state) = 0;
  };
  static void DeclarePlacement(const std::string& placementId, AdFormat format);
  static void Load(const std::string& placementId, std::weak_ptr<LoadListener> listener);
  static bool IsLoaded(const std::string& placementId);
  // A placement with no advert loaded fails with NotReady. The advert is spent by its show.
  static void Show(const std::string& placementId, std::weak_ptr<ShowListener> listener);

  // --- the banner
  enum class BannerPosition { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight, Center };
  struct BannerLoadOptions {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> failed;
  };
  struct BannerShowOptions {
    std::function<void()> clicked;
    std::function<void()> hidden;
    std::function<void()> shown;
  };
  static inline BannerPosition bannerPosition = BannerPosition::BottomCenter;
  static void SetBannerPosition(BannerPosition position) { bannerPosition = position; }
  static void LoadBanner(const std::string& placementId, BannerLoadOptions options);
  static bool BannerIsLoaded() { return banner_ != nullptr; }
  // Nothing without a loaded banner. The desktop draws every banner at the bottom centre.
  static void ShowBanner(const std::string& placementId, BannerShowOptions options);
  // `destroy` also forgets the loaded banner.
  static void HideBanner(bool destroy);

  // Back to a fresh process (tests).
  static void Reset();

 private:
  static AdFormat FormatOf(const std::string& placementId);

  static inline std::map<std::string, AdFormat> placements_;
  static inline std::map<std::string, std::shared_ptr<const DesktopAd>> loaded_;
  static inline std::shared_ptr<const DesktopAd> banner_;
  static inline BannerShowOptions bannerShown_;  // the options of the banner on screen
  static inline int generation_ = 0;             // answers to requests made before a Reset are dropped
};

}  // namespace pq
