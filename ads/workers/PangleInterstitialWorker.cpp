/*
 * Keeps a single interstitial object and carries its events to the base worker. Pacing destroys
 * the old object, makes a new one, wires it and starts the load; ShowAd stores the two callbacks
 * and shows it. Dismissal and failure to show then end the show through AdDidClose and
 * ShowFailure.
 */
#include "ads/workers/PangleInterstitialWorker.h"

#include "engine/Log.h"

namespace pq {

PangleInterstitialWorker::~PangleInterstitialWorker() { DestroyAd(); }

bool PangleInterstitialWorker::Pacing() {
  // The base is asked before anything is destroyed, so a refused load leaves the present object in
  // place.
  if (!InterstitialWorkerBase::Pacing()) return false;
  DestroyAd();
  interstitialAd = PangleInterstitialAd::Create(placementId);
  interstitialAd->OnLoad.AddListener([this] { LoadSuccess(); });
  interstitialAd->OnLoadFailed.AddListener([this](int code, std::string message) { OnLoadFailed(code, message); });
  interstitialAd->OnClicked.AddListener([] { engine::Log::Debug("Pangle interstitial clicked"); });
  interstitialAd->OnShowed.AddListener([] { engine::Log::Debug("Pangle interstitial shown"); });
  // A show the network fails is reported, like every other network's: a screen waiting on
  // the advert (behind its loading overlay) would otherwise wait for ever.
  interstitialAd->OnShowFailed.AddListener([this](int code, std::string message) {
    engine::Log::Info("Pangle interstitial " + placementId + " failed to show (" + std::to_string(code) +
                      "): " + message);
    ShowFailure(true);
  });
  interstitialAd->OnDismissed.AddListener([this] { AdDidClose(true); });
  interstitialAd->Load(PangleAdRequest{});
  return true;
}

void PangleInterstitialWorker::ShowAd(AdSuccess complete, AdFailure fail) {
  // A refused show answers through fail at once and stores nothing, leaving callbacks stored
  // earlier untouched.
  if (!isReady()) {
    if (fail) fail(KoraAdError::NotReady);
    return;
  }
  StoreCallBacks(std::move(complete), std::move(fail));
  if (interstitialAd) interstitialAd->Show();
}

void PangleInterstitialWorker::DestroyAd() {
  if (!interstitialAd) return;
  interstitialAd->Destroy();
  interstitialAd.reset();
}

void PangleInterstitialWorker::OnLoadFailed(int code, const std::string& message) {
  engine::Log::Info("Pangle interstitial " + placementId + " failed to load (" + std::to_string(code) +
                    "): " + message);
  LoadFailure(true);
}

}  // namespace pq
