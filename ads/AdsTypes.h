// The values every part of the advertising layer shares: the networks, the reasons a
// request fails, and the shape of the callbacks a screen hands in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace pq {

enum class KoraAdError : int32_t { NoAd = 0, NotReady = 1, ShowFail = 2, NotFinish = 3 };

// None and FaceBook have no implementation; entries naming them are skipped.
enum class AdsPlatform : int32_t {
  None = 0,
  Google = 1,
  FaceBook = 2,
  IronSource = 3,
  Unity = 4,
  Pangle = 5,
  Applovin = 6
};

// The three formats, by the names the server, the behaviour file and the logs use:
// "banner", "interstitial", "rewarded".
enum class AdFormat { Banner, Interstitial, Rewarded };

// "Applovin", "Google", …, as the configuration file names them.
const char* ToString(AdsPlatform platform);
std::optional<AdsPlatform> PlatformNamed(std::string_view name);
const char* ToString(AdFormat format);
std::optional<AdFormat> FormatNamed(std::string_view name);

using AdSuccess = std::function<void()>;
using AdFailure = std::function<void(KoraAdError)>;

}  // namespace pq
