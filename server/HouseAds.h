// House adverts: the cross-promotion an operator configures (per format a list of adverts with
// a creative picture, a duration, a click-through address and a weight), read and checked once
// at start from a JSON file, and answered as IAB VAST 4.0 documents. Interstitials and rewarded
// videos are Linear creatives (the picture as the media file), banners NonLinear ones. A
// format with nothing configured answers an empty VAST, which a player takes as a no-fill.
// Load gives an immutable value; Vast is safe from many threads at once (the rotation counter
// is atomic).
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pqserver {

enum class AdFormat { Interstitial, Rewarded, Banner };

struct HouseAd {
  std::string id;
  std::string title;                          // in English
  std::map<std::string, std::string> titles;  // in other languages, by the game's codes "zh", "tc"
  std::string creative;                       // file name inside the creatives directory
  std::string contentType;                    // of the creative, from its extension
  int width = 0;                              // the creative's size in pixels
  int height = 0;
  int durationSeconds = 0;
  int skipAfterSeconds = 0;              // interstitials only; 0: not skippable
  std::string clickThrough;              // http or https address
  std::vector<std::string> impressions;  // extra tracking addresses besides the server's own
  int weight = 1;                        // share of the rotation
};

struct HouseAdsLoad;

class HouseAds {
 public:
  // The path of the VAST documents and of the creatives, as the server routes them.
  static constexpr std::string_view kVastPath = "/ads/vast";
  static constexpr std::string_view kImpressionPath = "/ads/impression";
  static constexpr std::string_view kCreativePrefix = "/ads/files/";

  // Reads and checks the configuration; every creative must be a servable file of
  // `creativeDir`. The first fault is the error, naming the advert and the member.
  static HouseAdsLoad Load(const std::filesystem::path& file, const std::filesystem::path& creativeDir);
  static HouseAdsLoad Parse(const std::string& text, const std::filesystem::path& creativeDir);
  // No advert for any format.
  static HouseAds Empty();

  static std::optional<AdFormat> FormatNamed(std::string_view name);
  static const char* Name(AdFormat format);

  const std::vector<HouseAd>& Ads(AdFormat format) const { return ads[std::size_t(format)]; }

  // The VAST document for the next advert of `format` in the weighted rotation (an empty VAST
  // when none is configured). `baseUrl` is the server's public address without a trailing
  // "/"; `network` (the asking network, for the impression count) may be empty. The title is
  // in `language` ("en", "zh", "tc") when the advert has it, else in English.
  std::string Vast(AdFormat format, std::string_view network, std::string_view baseUrl,
                   std::string_view language = {}) const;

  // The empty VAST document, with an optional XML comment saying why.
  static std::string EmptyVast(std::string_view why = {});
  // Text made safe for XML character data and attribute values.
  static std::string Escape(std::string_view text);

  HouseAds(const HouseAds& other);
  HouseAds& operator=(const HouseAds&) = delete;

 private:
  HouseAds() = default;
  const HouseAd* Next(AdFormat format) const;

  std::array<std::vector<HouseAd>, 3> ads;
  mutable std::array<std::atomic<unsigned>, 3> turns{};
};

struct HouseAdsLoad {
  std::optional<HouseAds> ads;
  std::string error;  // when `ads` is empty
};

}  // namespace pqserver
