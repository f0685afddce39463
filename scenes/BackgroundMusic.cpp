#include "scenes/BackgroundMusic.h"

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"

namespace pq {

void BackgroundMusic::Awake() {
  if (!instance.alive()) {
    instance = HandleAs(this);
    gameObject()->DontDestroyOnLoad();
  } else if (instance.get() != this) {
    engine::Destroy(gameObject());
  }
  audioSource = GetComponent<engine::AudioSource>();
}

void BackgroundMusic::Start() {
  // A copy on its way out must not start a second music track for the rest of its frame.
  if (instance.get() != this || !audioSource) return;
  audioSource->mute = engine::PlayerPrefs::GetInt("music_enabled", 0) == 0;
  audioSource->Play();
}

}  // namespace pq
