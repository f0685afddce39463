#include "protocol/Endpoints.h"

#include <string_view>
#include <unordered_map>

namespace pq::protocol {

const Endpoint* Find(std::string_view path) {
  // The server looks every request up: a hash of the table beats walking it.
  static const std::unordered_map<std::string_view, const Endpoint*> byPath = [] {
    std::unordered_map<std::string_view, const Endpoint*> map;
    for (const Endpoint* e : kEndpoints) map.emplace(e->path, e);
    return map;
  }();
  auto it = byPath.find(path);
  return it == byPath.end() ? nullptr : it->second;
}

}  // namespace pq::protocol
