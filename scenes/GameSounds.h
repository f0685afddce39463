// GameSounds: the game's sound clips by name. The build synthesises them into one folder
// (PQ_SOUNDS_DIR); a clip missing there is looked for in the assets' sounds/ folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioClip.h"

namespace pq {

struct GameSounds {
  // The name of the background music clip.
  static constexpr const char* kMusic = "MusicLoop";
  // The jingles of a level's end, played as its win and lose popups open.
  static constexpr const char* kLevelWon = "LevelWon";
  static constexpr const char* kLevelLost = "LevelLost";

  // The folder the build writes the sounds to (empty when the build did not say).
  static std::filesystem::path Folder();
  // The clip named `name` (e.g. "CubePress"), or nullptr when no such sound exists.
  static std::shared_ptr<engine::AudioClip> Load(const std::string& name);
  // The clips of `names` that exist, in order.
  static std::vector<std::shared_ptr<engine::AudioClip>> Load(const std::vector<std::string>& names);
};

}  // namespace pq
