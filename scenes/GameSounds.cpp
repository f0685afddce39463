/*
 * Resolves a sound name to a clip, trying .wav before .ogg in the build's folder and asking the
 * assets last, only while an engine exists.
 */
#include "scenes/GameSounds.h"

#include "engine/Engine.h"

namespace pq {

std::filesystem::path GameSounds::Folder() {
#ifdef PQ_SOUNDS_DIR
  return PQ_SOUNDS_DIR;
#else
  return {};
#endif
}

std::shared_ptr<engine::AudioClip> GameSounds::Load(const std::string& name) {
  // A "/" or ".." could lead the path out of the folder, so "../x" yields nullptr.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
  std::filesystem::path folder = Folder();
  if (!folder.empty())
    for (const char* ext : {".wav", ".ogg"})
      if (auto clip = engine::AudioClip::Load(folder / (name + ext), name)) return clip;
  if (engine::Engine::exists()) return engine::AudioClip::LoadAsset(name);
  return nullptr;
}

std::vector<std::shared_ptr<engine::AudioClip>> GameSounds::Load(const std::vector<std::string>& names) {
  std::vector<std::shared_ptr<engine::AudioClip>> clips;
  // Missing clips are skipped, so positions in the result may not match those in `names`.
  for (const std::string& name : names)
    if (auto clip = Load(name)) clips.push_back(clip);
  return clips;
}

}  // namespace pq
