// An audio clip: a named sound file (WAV or Ogg Vorbis). Making one reads only the file's
// header, so its length is known without a sound device (SoundFx-style players schedule their
// end by it); the desktop backend decodes the file the first time the clip plays.
// Clips are shared values: AudioSources hold them by shared_ptr.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

struct AudioClip {
  std::string name;   // e.g. "Blast"
  std::string file;   // full path of the sound file
  double length = 0;  // seconds; 0 when the header could not be read

  // The clip of `file`, named `name` (empty: the file's stem), or nullptr when the file does
  // not exist.
  static std::shared_ptr<AudioClip> Load(const std::filesystem::path& file, std::string name = {});
  // The clip `path` of the assets folder's sounds/ ("Blast" -> sounds/Blast.wav or .ogg), named
  // `path`; nullptr when neither exists. Needs a live Engine for the assets folder.
  static std::shared_ptr<AudioClip> LoadAsset(const std::string& path);
  // Seconds of sound in a WAV or Ogg Vorbis file, from its headers; 0 when unreadable.
  static double ReadLength(const std::filesystem::path& file);
};

}  // namespace engine
