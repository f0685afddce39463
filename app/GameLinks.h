// The root object's deep-link hooks, filled with the game's DeeplinkManager (links/): its Init
// when the root is enabled, its SetActive once the device is authenticated.
#pragma once

#include "core/GameRoot.h"

namespace pq {

GameRoot::Links GameLinks();

}  // namespace pq
