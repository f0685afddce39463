// AdsConfig: one network's advertising settings (application key, one ad-unit id per format,
// its weight in weighted selection). A plain record; the managers make their workers from a
// list of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace pq
