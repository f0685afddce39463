// The plain record of one house advert as a VAST document describes it, and the outcome of
// loading one: loaded (with the record), no-fill (nothing to show), or failed (with a message
// saying why). Plain data, copied freely.
#pragma once

#include <string>
#include <vector>

namespace pq {

struct HouseAdRecord {
  std::string adId;
  std::string title;
  std::string mediaUrl;   // the creative picture
  std::string mediaType;  // its MIME type, such as "image/svg+xml"
  int width = 0;
  int height = 0;
  double durationSeconds = 0;
  double skipAfterSeconds = -1;  // negative: the advert cannot be skipped
  std::string clickThrough;
  std::vector<std::string> impressionUrls;
  bool banner = false;  // a NonLinear creative rather than a Linear one
};

enum class HouseAdOutcome { Loaded, NoFill, Failed };

const char* ToString(HouseAdOutcome outcome);

struct HouseAdResult {
  HouseAdOutcome outcome = HouseAdOutcome::Failed;
  HouseAdRecord ad;     // Loaded only
  std::string message;  // why, for NoFill and Failed
};

}  // namespace pq
