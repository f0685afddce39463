// FlurryStart: starts the game's analytics (FlurrySdk) when the component is enabled, with
// crash reporting and logging on, the verbose log level and in-app messaging on without a
// message listener. FLURRY_API_KEY is its setting: 20 upper-case letters and digits, given at
// construction (the boot scene passes the client configuration's analyticsKey) so that it is
// in place before the enable hook runs; empty means no analytics.
// Lifetime: a component of the boot scene; the analytics it starts last for the process.
#pragma once

#include <string>

#include "engine/Component.h"

namespace pq {

class FlurryStart : public engine::Component {
 public:
  explicit FlurryStart(std::string apiKey = {}) : FLURRY_API_KEY(std::move(apiKey)) {}

  std::string FLURRY_API_KEY;

 protected:
  void OnEnable() override;
};

}  // namespace pq
