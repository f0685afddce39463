// Reads an IAB VAST document (versions 2 to 4, InLine adverts only) into a HouseAdResult: the
// first advert with a usable Linear creative (a media file and a duration) or NonLinear one (a
// static resource) is loaded; a document with no advert, or none usable, is a no-fill; text
// that is not XML or not VAST is a failure. Wrapper adverts are not followed. Stateless.
#pragma once

#include <optional>
#include <string_view>

#include "ads/house/HouseAdRecord.h"

namespace pq {

class VastReader {
 public:
  static HouseAdResult Read(std::string_view xml);

  // "HH:MM:SS" or "HH:MM:SS.mmm" in seconds; nullopt when malformed.
  static std::optional<double> ParseClock(std::string_view text);
};

}  // namespace pq
