// AdBehaviour: what the desktop ad service does for one network and format, so that a tester
// or an operator can make any network fill or not, be slow, fail to load or to show, be closed
// early, or announce its reward late. One table for the whole process (AdBehaviours), read at
// each load and show; the behaviour file (--ad-behaviour) and the automation command
// "adBehaviour" change it, in the JSON shape given in docs/adverts.md.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ads/AdsTypes.h"

namespace pq {

struct AdBehaviour {
  bool fill = true;          // false: every load is a no-fill
  double loadSeconds = 0.4;  // game time from a load request to its answer
  bool loadError = false;    // every load fails, as with the server out of reach
  bool showFail = false;     // every show fails before anything is on screen
  bool closeEarly = false;   // the viewer closes each full-screen advert before its end
  // When a rewarded advert announces its reward: below 0 as it reaches its end (while still
  // up); otherwise this many milliseconds of game time after its close.
  double rewardAfterCloseMs = -1;
  // Length of each full-screen advert in seconds; below 0 the served creative's own.
  double seconds = -1;
};

class AdBehaviours {
 public:
  // The behaviour of one network's adverts of one format; changed in place by tests.
  static AdBehaviour& Of(AdsPlatform network, AdFormat format);
  // Every network and format back to the defaults above.
  static void Reset();
  // Applies a behaviour document on top of the table. On an error nothing is changed and the
  // message names the place that is wrong.
  static std::string Apply(const nlohmann::json& document);
  // Reads and applies a behaviour file; the message names the file on an error.
  static std::string ApplyFile(const std::filesystem::path& file);
  // The whole table, in the document's shape.
  static nlohmann::json ToJson();
};

}  // namespace pq
