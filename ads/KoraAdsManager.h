// KoraAdsManager: the advertising facade every screen asks for adverts (banner, interstitial,
// rewarded video). Two switches gate each request: the root object's isOpenAds (off: no
// adverts at all, rewards are granted at once) and the player's isNoAd (banners and
// interstitials suppressed; rewarded videos still shown, the player asks for them).
//
// Adverts come from workers: one manager per format, whose list is filled once the networks
// have started. Created, the facade reads the advert configuration and starts the configured
// networks (Init); once all have answered, each manager makes the workers of the networks that
// started. Until then, and whenever no worker of a format is ready, rewarded and interstitial
// requests fail with NoAd and no banner is shown.
// Lifetime: a component of the start-up scene, kept across scene loads; Instance is the live
// one (a second copy destroys itself). The show operations are static and act on Instance;
// without one they behave as with empty worker lists.
#pragma once

#include <memory>

#include "ads/AdsTypes.h"
#include "ads/BannerWorkerManager.h"
#include "ads/InterstitialWorkerManager.h"
#include "ads/RewardWorkerManager.h"
#include "ads/startup/AdsInitManager.h"
#include "engine/Component.h"
#include "engine/Handle.h"

namespace pq {

class KoraAdsManager : public engine::Component {
 public:
  static inline engine::Handle<KoraAdsManager> Instance;
  // Whether a facade, when created, starts the configured networks. Tests that bring workers
  // of their own (tests/unit/FakeAdWorkers.h) turn it off while they run.
  static inline bool startsNetworks = true;

  // true: a ready worker is chosen at random by weight; false: the first ready one in
  // configuration order.
  bool weightMode = true;
  AdsInitManager initManager;
  // Their workers' waits run as routines of this component.
  BannerWorkerManager bannerManager;
  RewardWorkerManager rewardManager;
  InterstitialWorkerManager interstitialManager;
  std::shared_ptr<BannerWorkerBase> showingBannerWorker;

  // Shows a banner (hiding the one shown); returns it, or nullptr when none is shown.
  static std::shared_ptr<BannerWorkerBase> ShowBannerAd();
  static void HideBannerAd();
  // Without adverts switched on, `success` runs at once (the reward is granted).
  static void ShowRewardAd(AdSuccess success = {}, AdFailure fail = {});
  // Suppressed (adverts off or the player's isNoAd): `complete` runs at once.
  static void ShowInterstitialAd(AdSuccess complete = {}, AdFailure fail = {});

 protected:
  void Awake() override;
  // Reads the configuration, starts its active networks, and sets the managers up with the
  // networks that started.
  void Init();
  void OnDestroy() override;
};

}  // namespace pq
