/*
 * Keeps one facade alive across scenes, starts the configured networks and passes show requests to
 * ready workers. Awake gives the format managers their host and worker factories before Init,
 * because SetUp, run when the networks have answered, uses both. The static show operations test
 * the advert switches first, then the instance and its format's block, and then choose a worker by
 * weight or by order.
 */
#include "ads/KoraAdsManager.h"

#include <algorithm>

#include "ads/workers/NetworkWorkers.h"

#include "core/GameRoot.h"
#include "core/UserManager.h"
#include "engine/GameObject.h"

namespace pq {

namespace {

// Without a root object adverts count as switched off, so a reward request succeeds at once.
bool AdsOpen() { return GameRoot::Instance && GameRoot::Instance->isOpenAds; }

bool PlayerHasNoAd() {
  return GameRoot::Instance && GameRoot::Instance->userManager && GameRoot::Instance->userManager->isNoAd;
}

}  // namespace

void KoraAdsManager::Awake() {
  if (Instance.alive() && Instance.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  Instance = engine::MakeHandle(this);
  gameObject()->DontDestroyOnLoad();
  const engine::Handle<engine::Component> self = HandleAs<engine::Component>(this);
  bannerManager.host = self;
  rewardManager.host = self;
  interstitialManager.host = self;
  RegisterNetworkWorkers(bannerManager, interstitialManager, rewardManager);
  if (startsNetworks) Init();
}

void KoraAdsManager::Init() {
  const KoraAdsData asset = AdsDataHelper::AdsData();
  weightMode = asset.weightMode;
  std::vector<AdsConfig> configs = asset.AndroidAdsConfigs();  // the Android list serves every system
  // Runs after the reduction to one entry per network, so an inactive first entry also hides a
  // later active one of the same network.
  std::erase_if(configs, [](const AdsConfig& c) { return !c.active; });
  const engine::Handle<KoraAdsManager> self = engine::MakeHandle(this);
  // Captures a handle and its own copy of the list, so the callback does not depend on Init's
  // locals or on the facade still being there.
  initManager.SetUp(configs, asset.debugMode, [self, configs](std::vector<AdsPlatform> started) {
    KoraAdsManager* ads = self.get();
    if (!ads) return;
    // Walks the configuration, not `started`, to keep the configured order that choosing by order
    // relies on.
    std::vector<AdsConfig> ready;
    for (const AdsConfig& c : configs)
      if (std::find(started.begin(), started.end(), c.platform) != started.end()) ready.push_back(c);
    ads->bannerManager.SetUp(ready);
    ads->rewardManager.SetUp(ready);
    ads->interstitialManager.SetUp(ready);
  });
}

void KoraAdsManager::OnDestroy() {
  if (Instance.get() == this) Instance = {};
}

std::shared_ptr<BannerWorkerBase> KoraAdsManager::ShowBannerAd() {
  if (!AdsOpen() || PlayerHasNoAd()) return nullptr;
  KoraAdsManager* self = Instance.get();
  if (!self || self->bannerManager.block) return nullptr;
  // Hidden before the choice, so when no worker is ready the old banner is gone and nothing
  // replaces it.
  HideBannerAd();
  std::shared_ptr<BannerWorkerBase> worker =
      (self->weightMode ? self->bannerManager.FetchWorkerByWeight() : self->bannerManager.FetchWorkerByOrder());
  if (worker) {
    self->showingBannerWorker = worker;
    worker->ShowAd();
  }
  return worker;
}

void KoraAdsManager::HideBannerAd() {
  KoraAdsManager* self = Instance.get();
  if (!self || !self->showingBannerWorker) return;
  // The field is emptied before HideAd runs, while the local pointer keeps the worker alive for
  // the call.
  std::shared_ptr<BannerWorkerBase> worker = std::move(self->showingBannerWorker);
  self->showingBannerWorker = nullptr;
  worker->HideAd();
}

void KoraAdsManager::ShowRewardAd(AdSuccess success, AdFailure fail) {
  if (!AdsOpen()) {
    if (success) success();
    return;
  }
  KoraAdsManager* self = Instance.get();
  if (self && !self->rewardManager.block) {
    if (std::shared_ptr<RewardWorkerBase> worker =
            (self->weightMode ? self->rewardManager.FetchWorkerByWeight() : self->rewardManager.FetchWorkerByOrder())) {
      worker->ShowAd(std::move(success), std::move(fail));
      return;
    }
  }
  // Reached without an instance, when blocked or with no ready worker; `fail` is still intact, as
  // it is moved only on the path that returns.
  if (fail) fail(KoraAdError::NoAd);
}

void KoraAdsManager::ShowInterstitialAd(AdSuccess complete, AdFailure fail) {
  if (!AdsOpen() || PlayerHasNoAd()) {
    if (complete) complete();
    return;
  }
  KoraAdsManager* self = Instance.get();
  if (self && !self->interstitialManager.block) {
    if (std::shared_ptr<InterstitialWorkerBase> worker =
            (self->weightMode ? self->interstitialManager.FetchWorkerByWeight()
                              : self->interstitialManager.FetchWorkerByOrder())) {
      worker->ShowAd(std::move(complete), std::move(fail));
      return;
    }
  }
  if (fail) fail(KoraAdError::NoAd);
}

}  // namespace pq
