#include "ads/workers/PangleRewardWorker.h"

#include "engine/Log.h"

namespace pq {

PangleRewardWorker::~PangleRewardWorker() { DestroyAd(); }

bool PangleRewardWorker::Pacing() {
  if (!RewardWorkerBase::Pacing()) return false;
  DestroyAd();
  rewardAd = PangleRewardedAd::Create(placementId);
  // Loaded: ready, set directly (the load does not go through LoadSuccess).
  rewardAd->OnLoad.AddListener([this] { SetReady(true); });
  rewardAd->OnLoadFailed.AddListener([this](int code, std::string message) { OnLoadFailed(code, message); });
  rewardAd->OnClicked.AddListener([] { engine::Log::Debug("Pangle rewarded video clicked"); });
  rewardAd->OnShowed.AddListener([] { engine::Log::Debug("Pangle rewarded video shown"); });
  // A show the network fails is reported, like every other network's: a screen waiting on
  // the advert (behind its loading overlay) would otherwise wait for ever.
  rewardAd->OnShowFailed.AddListener([this](int code, std::string message) {
    engine::Log::Info("Pangle rewarded " + placementId + " failed to show (" + std::to_string(code) + "): " + message);
    ShowFailure(true);
  });
  rewardAd->OnDismissed.AddListener([this] { AdDidClose(true); });
  rewardAd->OnEarnedReward.AddListener([this](std::string, int) { finish = true; });
  rewardAd->OnEarnRewardFailed.AddListener([this](int, std::string) { finish = false; });
  rewardAd->Load(PangleAdRequest{});
  return true;
}

void PangleRewardWorker::ShowAd(AdSuccess success, AdFailure fail) {
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  StoreCallBacks(std::move(success), std::move(fail));
  if (rewardAd) rewardAd->Show();
}

void PangleRewardWorker::DestroyAd() {
  if (!rewardAd) return;
  rewardAd->Destroy();
  rewardAd.reset();
}

void PangleRewardWorker::OnLoadFailed(int code, const std::string& message) {
  engine::Log::Info("Pangle rewarded video " + placementId + " failed to load (" + std::to_string(code) +
                    "): " + message);
  LoadFailure(true);
}

}  // namespace pq
