// The adverts as the automation "state" shows them: "workers", per format the facade's workers
// in order with their network, ad unit, weight, readiness, freeze and failed-load count;
// "showingBanner", the network whose banner the facade shows; "fullScreen" and "banner", the
// full-screen advert and the banner strip on screen. Read-only; empty lists without a facade,
// null where nothing is up.
#pragma once

#include <nlohmann/json.hpp>

namespace pq {

nlohmann::json AdsState();

}  // namespace pq
