// Parsed player states, each kept beside the exact stored text it was parsed from, so that a
// request reading a player whose stored state has not changed since the last request on the
// same thread skips parsing it again. The stored text stays the only truth: an entry is used
// only when its text is byte for byte the one just read from the store, so nothing ever needs
// invalidating. Each thread has its own bounded set of entries (a full set is emptied), so
// threads never wait for each other here.
#pragma once

#include <memory>
#include <string>

#include "server/economy/PlayerState.h"

namespace pqserver {

class PlayerStateCache {
 public:
  static constexpr std::size_t kPerThread = 2048;

  // The state stored as `text` for player `uid`. Throws what parsing throws when the text is
  // not a player state.
  static std::shared_ptr<const PlayerState> Parse(const std::string& uid, const std::string& text);
};

}  // namespace pqserver
