/*
 * Translates networks and formats to and from their names through one table per enum, searched in
 * both directions, so both always agree. Matching is exact, including case; an unknown name gives
 * nullopt.
 */
#include "ads/AdsTypes.h"

#include <utility>

namespace pq {

namespace {

// A network needs its row here: without one, ToString falls back to "None" and ReadList refuses a
// configuration that names it.
constexpr std::pair<const char*, AdsPlatform> kPlatforms[] = {
    {"None", AdsPlatform::None},         {"Google", AdsPlatform::Google},
    {"FaceBook", AdsPlatform::FaceBook}, {"IronSource", AdsPlatform::IronSource},
    {"Unity", AdsPlatform::Unity},       {"Pangle", AdsPlatform::Pangle},
    {"Applovin", AdsPlatform::Applovin}};

constexpr std::pair<const char*, AdFormat> kFormats[] = {
    {"banner", AdFormat::Banner}, {"interstitial", AdFormat::Interstitial}, {"rewarded", AdFormat::Rewarded}};

}  // namespace

const char* ToString(AdsPlatform platform) {
  for (const auto& [n, p] : kPlatforms)
    if (p == platform) return n;
  return "None";
}

std::optional<AdsPlatform> PlatformNamed(std::string_view name) {
  for (const auto& [n, p] : kPlatforms)
    if (name == n) return p;
  return std::nullopt;
}

const char* ToString(AdFormat format) {
  for (const auto& [n, f] : kFormats)
    if (f == format) return n;
  return "interstitial";
}

std::optional<AdFormat> FormatNamed(std::string_view name) {
  for (const auto& [n, f] : kFormats)
    if (name == n) return f;
  return std::nullopt;
}

}  // namespace pq
