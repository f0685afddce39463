/*
 * Plays a clip on the object's audio source and starts a routine that gives the object back
 * afterwards. Play and that routine share pendingDisable_, so at most one return is waiting.
 */
#include "scenes/SoundFx.h"

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "framework/PooledObject.h"

namespace pq {

void SoundFx::Awake() { audioSource = GetComponent<engine::AudioSource>(); }

void SoundFx::Play(const std::shared_ptr<engine::AudioClip>& clip, bool loop) {
  if (!clip) return;
  if (audioSource) {
    audioSource->clip = clip;
    audioSource->loop = loop;
    audioSource->Play();
  }
  // A player started again keeps only the latest end.
  if (pendingDisable_) StopRoutine(pendingDisable_);
  pendingDisable_ = StartRoutine(DisableAfter(clip->length + 0.1));
}

engine::Routine SoundFx::DisableAfter(double seconds) {
  co_await engine::WaitForSeconds{seconds};
  // Cleared before the object goes back, so the next Play on this reused player does not try to
  // stop a routine that has already run.
  pendingDisable_ = 0;
  DisableSoundFx();
}

void SoundFx::DisableSoundFx() {
  if (auto* pooled = GetComponent<PooledObject>())
    pooled->ReturnToPool();
  else
    gameObject()->SetActive(false);
}

}  // namespace pq
