// RouteInfo: what a route's handler receives for one link. Plain data, valid for the call.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pq {

struct RouteInfo {
  std::string url;                           // the link after case folding
  std::map<std::string, std::string> query;  // KoraRouter::ParseQueryPart of its query
  std::optional<nlohmann::json> userInfo;    // what the caller of OpenUrl gave, if anything
};

}  // namespace pq
