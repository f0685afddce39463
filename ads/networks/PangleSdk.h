// PangleSdk: the desktop stand-in of the Pangle advert network's SDK: the operations and
// notices the game uses of it. What it answers comes from DesktopSdk's scripts (start-up) and
// from the desktop ad service (DesktopAdService: loads, shows, the banner strip). The SDK is
// process-wide on a phone, hence static here.
//
// Adverts are objects, one per slot (the ad-unit id) and format: PangleBannerAd,
// PangleInterstitialAd, PangleRewardedAd. Each carries its own notices; a caller subscribes to
// the object it made, loads it, shows it and destroys it when done with it. Every notice comes
// on the main thread on a later frame than the call that caused it, never inside it.
//
// Lifetime: an advert object is held by shared_ptr (Create); the service's answers keep only a
// weak reference, so an object let go is never called back. Destroy() ends it earlier: its
// listeners are dropped, an answer still on its way is ignored, and a banner of it leaves the
// screen. A full-screen advert is used up once it is on screen; load the object again (or make
// a new one) for the next show. A show that fails leaves the loaded advert in place.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ads/AdsTypes.h"
#include "engine/ui/UiEvent.h"

namespace pq {

struct DesktopAd;

struct PangleConfig {
  std::string appId;
  bool debugLog = false;
  std::map<std::string, std::string> userData;
};

// Error codes of the load-failed and show-failed notices.
struct PangleErrorCode {
  static constexpr int kNoFill = 20001;      // the network had no advert for the slot
  static constexpr int kLoadError = 40000;   // the request failed (network, server)
  static constexpr int kNotLoaded = 40001;   // shown without a loaded advert
  static constexpr int kShowError = 40002;   // the advert could not be put on screen
  static constexpr int kNotWatched = 40003;  // a rewarded advert closed before its end
};

// What a full-screen load asks for beyond the slot; the game asks for nothing particular.
struct PangleAdRequest {};

struct PangleBannerSize {
  int width = 320;
  int height = 50;
};

// Where a banner goes. The desktop has one banner place, at the bottom centre; a banner asked
// for at the top is shown there too.
enum class PangleBannerPosition { Top, Bottom };

// What the three advert objects share: the slot, the loaded advert and the notices of a load
// and of a show.
class PangleAd : public std::enable_shared_from_this<PangleAd> {
 public:
  virtual ~PangleAd() = default;
  PangleAd(const PangleAd&) = delete;
  PangleAd& operator=(const PangleAd&) = delete;

  engine::ui::UiEvent<> OnLoad;
  engine::ui::UiEvent<int, std::string> OnLoadFailed;  // code, message
  engine::ui::UiEvent<> OnClicked;
  engine::ui::UiEvent<> OnShowed;
  engine::ui::UiEvent<> OnDismissed;

  const std::string& slotId() const { return slotId_; }
  AdFormat format() const { return format_; }
  bool loaded() const { return ad_ != nullptr; }
  bool destroyed() const { return destroyed_; }
  // No notice of this object comes any more; a banner of it leaves the screen.
  void Destroy();

 protected:
  PangleAd(std::string slotId, AdFormat format) : slotId_(std::move(slotId)), format_(format) {}
  // Asks the service for an advert of this format; the answer is OnLoad or OnLoadFailed. A
  // newer load replaces the one on its way.
  void StartLoad();
  // Runs `notify` on this object later on the main thread, unless it is destroyed by then.
  void Later(std::function<void(PangleAd&)> notify);

  std::string slotId_;
  AdFormat format_;
  std::shared_ptr<const DesktopAd> ad_;
  bool destroyed_ = false;
  int loadGeneration_ = 0;
};

class PangleBannerAd : public PangleAd {
 public:
  static std::shared_ptr<PangleBannerAd> Create(std::string slotId);

  void Load(PangleBannerSize size, PangleBannerPosition position);
  // Puts the loaded banner on screen (replacing any banner up), then OnShowed; a banner that
  // is not loaded is not shown.
  void Show();
  PangleBannerSize size() const { return size_; }
  PangleBannerPosition position() const { return position_; }

 private:
  explicit PangleBannerAd(std::string slotId) : PangleAd(std::move(slotId), AdFormat::Banner) {}
  PangleBannerSize size_;
  PangleBannerPosition position_ = PangleBannerPosition::Bottom;
};

class PangleInterstitialAd : public PangleAd {
 public:
  engine::ui::UiEvent<int, std::string> OnShowFailed;  // code, message

  static std::shared_ptr<PangleInterstitialAd> Create(std::string slotId);
  void Load(const PangleAdRequest& request);
  // Full screen: OnShowed, OnClicked on a click, OnDismissed at the close; or OnShowFailed.
  void Show();

 private:
  explicit PangleInterstitialAd(std::string slotId) : PangleAd(std::move(slotId), AdFormat::Interstitial) {}
};

class PangleRewardedAd : public PangleAd {
 public:
  engine::ui::UiEvent<int, std::string> OnShowFailed;        // code, message
  engine::ui::UiEvent<std::string, int> OnEarnedReward;      // reward name, amount
  engine::ui::UiEvent<int, std::string> OnEarnRewardFailed;  // code, message

  static std::shared_ptr<PangleRewardedAd> Create(std::string slotId);
  void Load(const PangleAdRequest& request);
  // Full screen as an interstitial; watched to its end: OnEarnedReward (when the service says
  // so, before or after the close); closed before its end: OnEarnRewardFailed, then OnDismissed.
  void Show();

 private:
  explicit PangleRewardedAd(std::string slotId) : PangleAd(std::move(slotId), AdFormat::Rewarded) {}
};

struct PangleSdk {
  static inline engine::ui::UiEvent<bool, int, std::string> OnInitFinished;  // result, code, message
  static inline PangleConfig config;
  // The banner object whose banner is on screen, if any.
  static inline std::weak_ptr<const PangleAd> bannerOnScreen;
  static void Init(PangleConfig c);
  // Back to a fresh process (tests).
  static void Reset();
};

}  // namespace pq
