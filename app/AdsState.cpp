/*
 * Builds a JSON snapshot of the adverts from two sources: the facade's worker lists and the advert
 * objects now on screen. AdsState reads them afresh on each call and stores nothing in between.
 * Missing parts still get their key, so a reader can rely on the same four top-level names.
 */
#include "app/AdsState.h"

#include <memory>
#include <vector>

#include "ads/KoraAdsManager.h"
#include "ads/desktop/AdBanner.h"
#include "ads/desktop/AdScreen.h"

namespace pq {

namespace {

template <class Worker>
nlohmann::json Workers(const std::vector<std::shared_ptr<Worker>>& workers) {
  // Starts as an array so that no workers gives [] and not null; null entries are skipped, so
  // three slots with one empty give two objects.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& w : workers) {
    if (!w) continue;
    list.push_back({{"network", ToString(w->platform())},
                    {"placementId", w->placementId},
                    {"weight", w->weight},
                    {"ready", w->isReady()},
                    {"frozen", w->isFreeze},
                    {"failures", w->pacingFailCount}});
  }
  return list;
}

}  // namespace

nlohmann::json AdsState() {
  nlohmann::json workers = nlohmann::json::object();
  nlohmann::json showingBanner = nullptr;
  const KoraAdsManager* ads = KoraAdsManager::Instance.get();
  workers["banner"] = ads ? Workers(ads->bannerManager.workers) : nlohmann::json::array();
  workers["interstitial"] = ads ? Workers(ads->interstitialManager.workers) : nlohmann::json::array();
  workers["rewarded"] = ads ? Workers(ads->rewardManager.workers) : nlohmann::json::array();
  // This is the facade's own record; the banner key below is read from the strip on screen, so the
  // two are reported separately.
  if (ads && ads->showingBannerWorker) showingBanner = ToString(ads->showingBannerWorker->platform());

  nlohmann::json fullScreen = nullptr;
  if (const AdScreen* screen = AdScreen::Current()) {
    const AdCreative& c = screen->creative();
    fullScreen = {{"network", c.network},
                  {"format", ToString(c.format)},
                  {"title", c.title},
                  {"closable", screen->closable()},
                  {"watched", screen->watchedToEnd()}};
  }
  nlohmann::json banner = nullptr;
  if (const AdBanner* strip = AdBanner::Current())
    banner = {{"network", strip->creative().network}, {"title", strip->creative().title}};

  return {{"workers", std::move(workers)},
          {"showingBanner", std::move(showingBanner)},
          {"fullScreen", std::move(fullScreen)},
          {"banner", std::move(banner)}};
}

}  // namespace pq
