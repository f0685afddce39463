/*
 * Turns the advert configuration's JSON text into a KoraAdsData and gives out its network lists.
 * AdsData loads and parses the text, FromJson checks the two switches and passes each list to
 * ReadList, which checks it entry by entry. The first problem stops the reading: its description
 * travels back through `error`, and AdsData logs it and returns a default configuration with empty
 * lists. Repeated networks are kept while reading and dropped only when a list is asked for
 * through its accessor.
 */
#include "ads/AdsConfig.h"

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace pq {

namespace {

// Only the platform is compared, so the first entry's ids and weight win: Google weight 3, Unity,
// Google weight 5 gives Google weight 3, Unity.
std::vector<AdsConfig> FirstOfEachPlatform(const std::vector<AdsConfig>& configs) {
  std::vector<AdsConfig> out;
  for (const AdsConfig& c : configs) {
    bool seen = false;
    for (const AdsConfig& o : out) seen = seen || o.platform == c.platform;
    if (!seen) out.push_back(c);
  }
  return out;
}

// A missing key is not an error and gives an empty list; nullopt means malformed. One bad entry
// rejects the whole list.
std::optional<std::vector<AdsConfig>> ReadList(const nlohmann::json& json, const char* key, std::string& error) {
  std::vector<AdsConfig> out;
  if (!json.contains(key)) return out;
  const nlohmann::json& list = json[key];
  if (!list.is_array()) {
    error = std::string("\"") + key + "\" is not a list";
    return std::nullopt;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& e = list[i];
    // Names the entry in messages, such as "androidAdsConfigs[2].weight is not a whole number".
    const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    if (!e.is_object()) {
      error = where + " is not an object";
      return std::nullopt;
    }
    // An absent member counts as success and leaves `into` empty; only a wrong type fails. The ||
    // chain below stops at the first failure, so `error` names that member.
    auto text = [&](const char* member, std::string& into) {
      if (!e.contains(member)) return true;
      if (!e[member].is_string()) {
        error = where + "." + member + " is not a text";
        return false;
      }
      into = e[member].get<std::string>();
      return true;
    };
    std::string platformName, platformId, banner, interstitial, reward;
    if (!text("platform", platformName) || !text("platformId", platformId) || !text("bannerId", banner) ||
        !text("interstitialId", interstitial) || !text("rewardId", reward))
      return std::nullopt;
    // An entry without a platform is refused here, since no known name is empty.
    std::optional<AdsPlatform> platform = PlatformNamed(platformName);
    if (!platform) {
      error = where + ".platform \"" + platformName + "\" is not a known network";
      return std::nullopt;
    }
    int32_t weight = 0;
    if (e.contains("weight")) {
      // The JSON type decides, not the value: 2 passes, while 2.0 is refused.
      if (!e["weight"].is_number_integer()) {
        error = where + ".weight is not a whole number";
        return std::nullopt;
      }
      weight = e["weight"].get<int32_t>();
    }
    AdsConfig config(*platform, platformId, banner, interstitial, reward, weight);
    if (e.contains("active")) {
      if (!e["active"].is_boolean()) {
        error = where + ".active is not true or false";
        return std::nullopt;
      }
      config.active = e["active"].get<bool>();
    }
    out.push_back(std::move(config));
  }
  return out;
}

}  // namespace

std::vector<AdsConfig> KoraAdsData::AndroidAdsConfigs() const { return FirstOfEachPlatform(androidAdsConfigs); }
std::vector<AdsConfig> KoraAdsData::IOSAdsConfigs() const { return FirstOfEachPlatform(iOSAdsConfigs); }

std::optional<KoraAdsData> KoraAdsData::FromJson(const nlohmann::json& json, std::string& error) {
  if (!json.is_object()) {
    error = "the advert configuration is not an object";
    return std::nullopt;
  }
  KoraAdsData data;
  // Each key is paired with a pointer to its field, so an absent key leaves the field's default:
  // weighted choice on, debug off.
  for (auto [key, into] : {std::pair{"weightMode", &data.weightMode}, std::pair{"debugMode", &data.debugMode}}) {
    if (!json.contains(key)) continue;
    if (!json[key].is_boolean()) {
      error = std::string("\"") + key + "\" is not true or false";
      return std::nullopt;
    }
    *into = json[key].get<bool>();
  }
  auto android = ReadList(json, "androidAdsConfigs", error);
  if (!android) return std::nullopt;
  auto ios = ReadList(json, "iOSAdsConfigs", error);
  if (!ios) return std::nullopt;
  data.androidAdsConfigs = std::move(*android);
  data.iOSAdsConfigs = std::move(*ios);
  return data;
}

KoraAdsData AdsDataHelper::AdsData() {
  constexpr const char* kAsset = "config/KoraAdsDataPanel";
  if (!engine::Engine::exists()) return {};
  std::optional<std::string> text = engine::Engine::current().resources().LoadText(kAsset);
  if (!text) {
    engine::Log::Error("the advert configuration \"" + std::string(kAsset) + ".json\" is missing: no adverts");
    return {};
  }
  // With exceptions off, bad text gives a discarded value instead of a throw. That sets `error`,
  // which keeps FromJson from being called on it.
  nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  std::string error = json.is_discarded() ? "it is not JSON" : "";
  std::optional<KoraAdsData> data = error.empty() ? KoraAdsData::FromJson(json, error) : std::nullopt;
  if (!data) {
    engine::Log::Error("the advert configuration \"" + std::string(kAsset) + ".json\" is not usable (" + error +
                       "): no adverts");
    return {};
  }
  return *data;
}

}  // namespace pq
