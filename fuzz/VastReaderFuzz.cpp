// VAST documents from an advert server: any text gives one of the three outcomes without a
// crash, a loaded advert carries what the player is shown, and clock texts read as a time of
// day in seconds or not at all.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ads/house/VastReader.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto seconds = pq::VastReader::ParseClock(input))
    pqfuzz::Check(std::isfinite(*seconds) && *seconds >= 0, "a clock reads as a finite, non-negative time");

  pq::HouseAdResult result = pq::VastReader::Read(input);
  if (result.outcome == pq::HouseAdOutcome::Loaded) {
    pqfuzz::Check(!result.ad.mediaUrl.empty(), "a loaded advert has a creative to show");
    pqfuzz::Check(std::isfinite(result.ad.durationSeconds) && result.ad.durationSeconds >= 0,
                  "a loaded advert lasts a finite, non-negative time");
    pqfuzz::Check(std::isfinite(result.ad.skipAfterSeconds), "the skip offset is finite");
  } else {
    pqfuzz::Check(!result.message.empty(), "a no-fill or a failure says why");
  }
  return 0;
}
