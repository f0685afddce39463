// SoundFx: one pooled sound-effect player. Play starts a clip on the object's audio source and
// gives the object back to its pool shortly after the clip's end, which stops the sound.
#pragma once

#include <memory>

#include "engine/AudioClip.h"
#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine {
class AudioSource;
}

namespace pq {

class SoundFx : public engine::Component {
 public:
  engine::AudioSource* audioSource = nullptr;  // the audio source of this object

  // Plays `clip` (looping or not) and returns the object to its pool after the clip's length
  // plus 0.1 seconds of game time; a looping clip stops then too. Without a clip, nothing.
  void Play(const std::shared_ptr<engine::AudioClip>& clip, bool loop);
  // Returns the object to its pool through its PooledObject.
  void DisableSoundFx();

 protected:
  void Awake() override;

 private:
  engine::Routine DisableAfter(double seconds);
  engine::RoutineId pendingDisable_ = 0;
};

}  // namespace pq
