// AdCreative: one advert as the desktop shows it, whichever network served it: the network's
// name (on the small "Ad" label), the title, the picture, how long it runs, when an
// interstitial may be closed, and where a click leads. Plain data.
#pragma once

#include <memory>
#include <string>

#include "ads/AdsTypes.h"

namespace engine {
struct Sprite;
}

namespace pq {

struct AdCreative {
  AdFormat format = AdFormat::Interstitial;
  std::string network;  // "Applovin", "Unity", …
  std::string title;
  std::shared_ptr<engine::Sprite> picture;  // nullptr: the title on a plain panel
  double seconds = 15;                      // a rewarded advert pays once it has run this long
  double closableAfter = 5;                 // an interstitial's close button comes after this
  std::string clickThrough;                 // empty: a click does nothing
};

}  // namespace pq
