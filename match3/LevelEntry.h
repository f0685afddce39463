// LevelEntry: the way into the player's next level from the home scene, shared by the play
// button and the offer the home scene makes by itself when it comes back after a level.
// Popups open on the "LevelScene" host: the lives popup when the player has no life, the
// start popup (filled once open) when the level file exists, else the missing-level notice.
#pragma once

#include <cstdint>

namespace pq {

class LevelScene;

class LevelEntry {
 public:
  // How a missing level file is reported: the alert popup (the play button) or the server
  // facade's prompt (the automatic offer).
  enum class MissingLevel { Alert, Prompt };

  static constexpr const char* kMissingLevelText = "This level does not exist.";

  // The popup host of the loaded scene, or nullptr.
  static LevelScene* FindHost();
  // Offers level `numLevel` on `host`.
  static void Offer(LevelScene& host, int32_t numLevel, MissingLevel missing);
  // The automatic offer: the player's level on the scene's host; nothing without a host or
  // a player state.
  static void OfferNextLevel();
};

}  // namespace pq
