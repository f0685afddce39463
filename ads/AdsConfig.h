// AdsConfig: one network's advertising settings (application key, one ad-unit id per format,
// its weight in weighted selection). A plain record; the managers make their workers from a
// list of them.
// KoraAdsData: the whole advert configuration (assets/config/KoraAdsDataPanel.json), one list
// of networks per operating system; the Android list, read through AndroidAdsConfigs(),
// serves every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ads/AdsTypes.h"

namespace pq {

struct AdsConfig {
  AdsPlatform platform = AdsPlatform::None;
  std::string platformId;
  std::string bannerId, interstitialId, rewardId;  // empty is allowed
  int32_t weight = 0;                              // 0 or less: used only when nothing weighted is ready
  bool active = true;

  AdsConfig() = default;
  // The ids are pasted in by hand, so surrounding white space is dropped.
  AdsConfig(AdsPlatform platform, std::string platformId, std::string_view bannerId, std::string_view interstitialId,
            std::string_view rewardId, int32_t weight)
      : platform(platform),
        platformId(std::move(platformId)),
        bannerId(Trim(bannerId)),
        interstitialId(Trim(interstitialId)),
        rewardId(Trim(rewardId)),
        weight(weight) {}

  static std::string Trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
  }
};

struct KoraAdsData {
  bool weightMode = true;
  bool debugMode = false;
  std::vector<AdsConfig> androidAdsConfigs;
  std::vector<AdsConfig> iOSAdsConfigs;

  // The list with one entry per network: the first of each, in the order of first appearance.
  std::vector<AdsConfig> AndroidAdsConfigs() const;
  std::vector<AdsConfig> IOSAdsConfigs() const;

  // Reads the configuration's JSON; nullopt with `error` naming the place when it is not one.
  static std::optional<KoraAdsData> FromJson(const nlohmann::json& json, std::string& error);
};

// The configuration asset "KoraAdsDataPanel" of the game's resources, read on every access
// (an absent or broken asset logs its error and gives an empty configuration: no adverts).
struct AdsDataHelper {
  static KoraAdsData AdsData();
};

}  // namespace pq
