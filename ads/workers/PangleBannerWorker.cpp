/*
 * Runs one banner object at a time through load, show and hide. Pacing replaces the object and
 * wires its events to the base worker. HideAd throws it away and goes through Pacing again, so a
 * hidden banner is not reused.
 */
#include "ads/workers/PangleBannerWorker.h"

#include "engine/Log.h"

namespace pq {

PangleBannerWorker::~PangleBannerWorker() { DestroyBanner(); }

bool PangleBannerWorker::Pacing() {
  if (!BannerWorkerBase::Pacing()) return false;
  DestroyBanner();
  bannerAd = PangleBannerAd::Create(placementId);
  // Listeners go on before Load so that an answer given during that call is not lost.
  bannerAd->OnLoad.AddListener([this] { LoadSuccess(); });
  bannerAd->OnLoadFailed.AddListener([this](int code, std::string message) { OnLoadFailed(code, message); });
  bannerAd->OnClicked.AddListener([] { engine::Log::Debug("Pangle banner clicked"); });
  bannerAd->OnShowed.AddListener([] { engine::Log::Debug("Pangle banner shown"); });
  bannerAd->OnDismissed.AddListener([this] { AdDidClose(true); });
  bannerAd->Load({320, 50}, PangleBannerPosition::Bottom);
  return true;
}

void PangleBannerWorker::ShowAd() {
  // After HideAd the object is missing if the base refused the new load, so the pointer is checked
  // as well as readiness.
  if (isReady() && bannerAd) bannerAd->Show();
}

void PangleBannerWorker::HideAd() {
  DestroyBanner();
  Pacing();  // the next show waits for a fresh banner
}

void PangleBannerWorker::DestroyBanner() {
  if (!bannerAd) return;
  bannerAd->Destroy();
  bannerAd.reset();
}

void PangleBannerWorker::OnLoadFailed(int code, const std::string& message) {
  engine::Log::Info("Pangle banner " + placementId + " failed to load (" + std::to_string(code) + "): " + message);
  LoadFailure(true);
}

}  // namespace pq
