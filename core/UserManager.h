// UserManager: the player state, server-authoritative; screens read its fields directly.
// The root object owns one for the life of the process (a new one each time it is enabled).
#pragma once

namespace pq {

class UserManager {
 public:
  bool canLucky = true;  // the lucky wheel may be spun (its pause has run out)
};

}  // namespace pq
