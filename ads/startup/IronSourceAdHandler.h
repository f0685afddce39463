// IronSourceAdHandler: tells the IronSource SDK when the application is paused (true) and
// resumed (false), as that SDK asks to be told. A component of the advertising facade's object,
// added once by IronSourceAds; it lives as long as that object.
#pragma once

#include "engine/Component.h"

namespace pq {

class IronSourceAdHandler : public engine::Component {
 protected:
  void OnApplicationPause(bool paused) override;
};

}  // namespace pq
