// AdsConfig: one advert network's settings in the advert configuration (assets/config/
// KoraAdsDataPanel.json): the network, its application key or id, the ad-unit id of each
// format, its weight in weighted selection (0 or less: fallback only), and whether it is used.
// KoraAdsData: the whole configuration, one list of networks per operating system; the
// Android list, read through AndroidAdsConfigs(), serves every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ads/KoraAdsManager.h"

namespace pq {

struct AdsConfig {
  AdsPlatform platform = AdsPlatform::None;
  std::string platformId;
  std::string bannerId, interstitialId, rewardId;
  int32_t weight = 0;
  bool active = true;

  AdsConfig() = default;
  // Trims the white space around the three ad-unit ids (copied from a dashboard, they often
  // carry some).
  AdsConfig(AdsPlatform platform, std::string platformId, std::string bannerId, std::string interstitialId,
            std::string rewardId, int32_t weight);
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
