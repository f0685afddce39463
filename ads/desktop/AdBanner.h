// AdBanner: a banner advert as a strip at the bottom centre of the window, above the scene's
// own canvases, with the network's name on its "Ad" label. A click reports the creative's
// address (the caller opens it). At most one is up: showing another replaces it.
// Lifetime: Show makes it and Hide (or the next Show) destroys it; it stays across scene loads
// until then, as the advertising facade shows and hides banners itself.
#pragma once

#include <functional>
#include <string>

#include "ads/desktop/AdCreative.h"
#include "engine/Component.h"

namespace pq {

class AdBanner : public engine::Component {
 public:
  // The strip's size in canvas units (320 × 50 points at three pixels a point); screens keep
  // their own buttons above it.
  static constexpr float kWidth = 960, kHeight = 150;

  static AdBanner* Show(const AdCreative& creative, std::function<void(const std::string& clickThrough)> onClicked);
  static void Hide();
  static AdBanner* Current();

  const AdCreative& creative() const { return creative_; }

 protected:
  void OnDestroy() override;

 private:
  AdCreative creative_;
};

}  // namespace pq
