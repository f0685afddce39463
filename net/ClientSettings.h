// Build settings of the game server client: the two base addresses, the request time-outs and
// the limits of what a reply may hold, plus the envelope's settings. Plain data, copied freely;
// the client configuration file fills it, the defaults below are what a build without one uses.
#pragma once

#include <cstddef>
#include <string>

#include "protocol/CryptoSettings.h"

namespace pq {

struct ClientSettings {
  // Production server: HTTPS, scheme and host, no trailing slash. The default is a reserved
  // name that never resolves, so a build without a configuration cannot reach a stranger.
  std::string productionBaseUrl = "https://api.pebblequest.example";
  // Development server (selected by isLocal): plain HTTP with a port. The default is the local
  // server that `./pebble play` starts on loopback.
  std::string developmentBaseUrl = "http://127.0.0.1:8080";

  // Whole-request time-outs in seconds (connecting, sending and receiving together).
  double postTimeoutSeconds = 20;
  double getTimeoutSeconds = 30;
  double imageTimeoutSeconds = 30;
  // Game time between a failed image download and the next attempt.
  double imageRetryWaitSeconds = 1;

  // Replies larger than these are cut off and count as a data-processing error.
  std::size_t maxReplyBytes = 8u << 20;
  std::size_t maxImageBytes = 16u << 20;

  // Package identifier, fixed AES key and IV, the server's RSA public key.
  CryptoSettings crypto;
};

}  // namespace pq
