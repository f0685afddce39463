// Const: identity values the session sends. RCS is the application's package identifier, set
// from the client configuration when the game is installed into the engine.
#pragma once

#include <string>

namespace pq {

struct Const {
  static inline std::string RCS;
  // Platform code sent with device authentication, account login and cancellation.
  static constexpr const char* kPlatform = "2";
};

}  // namespace pq
