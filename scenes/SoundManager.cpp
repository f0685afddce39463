/*
 * Looks up sound effects by name and plays each on a pooled player, and keeps the sound and music
 * switches in PlayerPrefs. Awake settles which manager is live and points UiSound::play at it;
 * Start then registers the clips and finds the music player. Playing by name ends in the overload
 * that takes a clip, which checks the switch and borrows the player; SoundFx gives it back later.
 */
#include "scenes/SoundManager.h"

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "framework/LogMgr.h"
#include "framework/ObjectPool.h"
#include "scenes/BackgroundMusic.h"
#include "scenes/SoundFx.h"
#include "ui/UiSound.h"

namespace pq {
namespace {

constexpr const char* kSoundKey = "sound_enabled";
constexpr const char* kMusicKey = "music_enabled";

}  // namespace

void SoundManager::Awake() {
  // A later copy leaves before touching `instance` or UiSound::play, so both keep serving the
  // first manager.
  if (instance.alive() && instance.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance = HandleAs(this);
  gameObject()->DontDestroyOnLoad();
  soundPool = engine::MakeHandle(GetComponent<ObjectPool>());
  // The buttons and shared popups below ask by name; whichever manager is live plays it.
  UiSound::play = [](const std::string& name) {
    // Looks the manager up at each call instead of capturing `this`, so a click after the manager
    // is gone does nothing.
    if (SoundManager* manager = instance.get()) manager->PlaySound(name, false);
  };
}

void SoundManager::Start() {
  if (instance.get() != this) return;  // a copy waiting for its destruction
  AddSounds(sounds);
  if (engine::GameObject* music = engine::GameObject::Find("BackgroundMusic"))
    bgMusic = engine::MakeHandle(music->GetComponent<BackgroundMusic>());
}

void SoundManager::AddSounds(const std::vector<Clip>& clips) {
  // Empty entries are skipped because the key is read from the clip itself.
  for (const Clip& clip : clips)
    if (clip) nameToSound[clip->name] = clip;
}

void SoundManager::RemoveSounds(const std::vector<Clip>& clips) {
  for (const Clip& clip : clips)
    if (clip) nameToSound.erase(clip->name);
}

void SoundManager::PlaySound(const std::string& soundName, bool loop) {
  auto it = nameToSound.find(soundName);
  if (it == nameToSound.end()) {
    LogMgr::GetInstance().Log("未注册的音效: " + soundName);
    return;
  }
  if (it->second) PlaySound(it->second, loop);
}

void SoundManager::PlaySound(const Clip& clip, bool loop) {
  // Read at each start, so a changed switch counts from the next effect on; one already playing
  // runs to its end.
  if (engine::PlayerPrefs::GetInt(kSoundKey, 0) != 1 || !clip) return;
  ObjectPool* pool = soundPool.get();
  if (!pool) return;
  engine::GameObject* player = pool->GetObject();
  if (!player) return;
  if (auto* fx = player->GetComponent<SoundFx>())
    fx->Play(clip, loop);
  else
    pool->ReturnObject(player);  // a template without a player: nothing to play on
}

void SoundManager::SetSoundEnabled(bool on) { engine::PlayerPrefs::SetInt(kSoundKey, on ? 1 : 0); }

void SoundManager::SetMusicEnabled(bool on) {
  engine::PlayerPrefs::SetInt(kMusicKey, on ? 1 : 0);
  MuteMusic(!on);
}

void SoundManager::ToggleSound() {
  engine::PlayerPrefs::SetInt(kSoundKey, 1 - engine::PlayerPrefs::GetInt(kSoundKey, 0));
}

void SoundManager::ToggleMusic() {
  int32_t value = 1 - engine::PlayerPrefs::GetInt(kMusicKey, 0);
  engine::PlayerPrefs::SetInt(kMusicKey, value);
  MuteMusic(value == 0);
}

// Only sets the mute flag of the audio source, without stopping the music or storing anything; the
// callers write the preference first.
void SoundManager::MuteMusic(bool mute) {
  // The player found at start; failing that, whichever music player is live now.
  BackgroundMusic* music = bgMusic.get();
  if (!music) music = BackgroundMusic::instance.get();
  if (music && music->audioSource) music->audioSource->mute = mute;
}

}  // namespace pq
