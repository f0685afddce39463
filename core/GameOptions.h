// GameOptions: what the runner's command line tells the game (server address, configuration
// file, first-run language, install referrer, data directory, window or headless, advert
// behaviour file) and the scene settings of the root object in the boot scene. Plain data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/ClientConfig.h"

namespace pq {

// The root object's settings in the boot scene.
struct BootSceneSettings {
  bool isLog = false;     // diagnostic log
  bool isLocal = true;    // the development server: the desktop build plays against a local one
  bool isOpenAds = true;  // adverts allowed
  bool isAndroid = true;  // the desktop stands in for the Android bridge
};

struct GameOptions {
  std::string server;                // --server: replaces both base addresses
  std::filesystem::path configFile;  // --config; empty: assets/config/client.json, else built-in defaults
  int lang = -1;                     // --lang: the first-run language (-1: the user's locale)
  std::string referrer;              // --referrer: the install referrer to report (else the configuration's)
  std::filesystem::path dataDir;     // where the installation's device identity is kept
  bool headless = true;              // nothing is opened in a browser
  // --ad-behaviour: applied to the advert behaviour table before the boot scene; empty: none.
  std::filesystem::path adBehaviourFile;
  BootSceneSettings scene;
  // Given directly (tests): used instead of reading a configuration file.
  std::optional<ClientConfig> config;
};

}  // namespace pq
