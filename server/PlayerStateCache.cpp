/*
 * Looks up the player in the calling thread's own map and parses only when the text differs from
 * the one held.
 */
#include "server/PlayerStateCache.h"

#include <unordered_map>

namespace pqserver {

std::shared_ptr<const PlayerState> PlayerStateCache::Parse(const std::string& uid, const std::string& text) {
  struct Entry {
    std::string text;
    std::shared_ptr<const PlayerState> state;
  };
  thread_local std::unordered_map<std::string, Entry> entries;
  auto it = entries.find(uid);
  if (it != entries.end() && it->second.text == text) return it->second.state;
  // Parsed before the map is changed, so text that throws leaves the older entry in place.
  auto state = std::make_shared<const PlayerState>(nlohmann::json::parse(text).get<PlayerState>());
  if (it != entries.end()) {
    it->second = Entry{text, state};
  } else {
    if (entries.size() >= kPerThread) entries.clear();
    entries.emplace(uid, Entry{text, state});
  }
  return state;
}

}  // namespace pqserver
