// KoraAdsManager: the advertising facade every screen asks for adverts (banner, interstitial,
// rewarded video). Two switches gate each request: the root object's isOpenAds (off: no
// adverts at all, rewards are granted at once) and the player's isNoAd (banners and
// interstitials suppressed; rewarded videos still shown, the player asks for them).
//
// Adverts come from workers: one list per format, filled by the mediation layer once the
// networks have started. While a list is empty, rewarded and interstitial requests fail with
// NoAd and no banner is shown.
// Lifetime: a component of the start-up scene, kept across scene loads; Instance is the live
// one (a second copy destroys itself). The show operations are static and act on Instance;
// without one they behave as with empty worker lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace pq {

enum class KoraAdError : int32_t { NoAd = 0, NotReady = 1, ShowFail = 2, NotFinish = 3 };

enum class AdsPlatform : int32_t {
  None = 0,
  Google = 1,
  FaceBook = 2,
  IronSource = 3,
  Unity = 4,
  Pangle = 5,
  Applovin = 6
};

using AdSuccess = std::function<void()>;
using AdFailure = std::function<void(KoraAdError)>;

// One network's advert of one format. ShowAd reports through exactly one of the callbacks
// (either may be empty), possibly in a later frame.
class AdWorker {
 public:
  virtual ~AdWorker() = default;
  virtual void ShowAd(AdSuccess success, AdFailure fail) = 0;
  virtual void HideAd() {}
};

// The workers of one format.
class AdWorkerList {
 public:
  bool block = false;
  std::vector<std::shared_ptr<AdWorker>> workers;

  // The worker to show: the first listed one (selection by weight arrives with the mediation
  // layer's ready flags), or nullptr when the list is empty.
  std::shared_ptr<AdWorker> FetchWorker() const { return workers.empty() ? nullptr : workers.front(); }
};

class KoraAdsManager : public engine::Component {
 public:
  static inline engine::Handle<KoraAdsManager> Instance;

  bool weightMode = true;
  AdWorkerList bannerManager, rewardManager, interstitialManager;
  std::shared_ptr<AdWorker> showingBannerWorker;

  // Shows a banner (hiding the one shown); returns it, or nullptr when none is shown.
  static std::shared_ptr<AdWorker> ShowBannerAd();
  static void HideBannerAd();
  // Without adverts switched on, `success` runs at once (the reward is granted).
  static void ShowRewardAd(AdSuccess success = {}, AdFailure fail = {});
  // Suppressed (adverts off or the player's isNoAd): `complete` runs at once.
  static void ShowInterstitialAd(AdSuccess complete = {}, AdFailure fail = {});

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace pq
