#include "match3/JsonSerializer.h"

namespace pq {

std::string JsonSerializer::ParseMessage(const nlohmann::json::parse_error& e) {
  // nlohmann's text starts with an internal id ("[json.exception.parse_error.101] ");
  // keep what follows it, which says where and why.
  std::string what = e.what();
  auto close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

}  // namespace pq
