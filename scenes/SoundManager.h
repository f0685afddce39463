// SoundManager: the game's named sound effects and the music switch. One instance lives for the
// whole run (kept across scene loads; later copies destroy themselves). Effects play on pooled
// SoundFx players from the ObjectPool on the same object, one player per sound, so they overlap;
// they play only while the preference "sound_enabled" is 1. A missing preference reads as 0:
// a fresh installation is silent until the player switches sound or music on.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Component.h"
#include "engine/Handle.h"

namespace pq {

class BackgroundMusic;
class ObjectPool;

class SoundManager : public engine::Component {
 public:
  using Clip = std::shared_ptr<engine::AudioClip>;

  static inline engine::Handle<SoundManager> instance;  // the live manager, if any

  std::vector<Clip> sounds;                 // the game-wide effects (designer data)
  engine::Handle<ObjectPool> soundPool;     // players: a SoundFx and an audio source each
  std::map<std::string, Clip> nameToSound;  // every registered clip under its name
  engine::Handle<BackgroundMusic> bgMusic;  // the music player found when the manager starts

  // Plays the clip registered under `soundName`; a name never registered is logged and ignored.
  void PlaySound(const std::string& soundName, bool loop);
  // Plays `clip` on a player of its own when "sound_enabled" is exactly 1.
  void PlaySound(const Clip& clip, bool loop);

  // Registers each clip under its name (a later clip of the same name replaces the earlier).
  void AddSounds(const std::vector<Clip>& clips);
  // Unregisters each clip's name.
  void RemoveSounds(const std::vector<Clip>& clips);

  void SetSoundEnabled(bool on);
  // Stores the switch and mutes or unmutes the music.
  void SetMusicEnabled(bool on);
  // "sound_enabled" = 1 − its value (missing counts as 0, so the first toggle switches it on).
  void ToggleSound();
  // "music_enabled" = 1 − its value, then mutes the music when it became 0, unmutes otherwise.
  void ToggleMusic();

 protected:
  void Awake() override;
  void Start() override;

 private:
  void MuteMusic(bool mute);
};

}  // namespace pq
