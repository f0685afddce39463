// BackgroundMusic: the music player. The first one created lives for the rest of the run (kept
// across scene loads); copies that scenes bring later destroy themselves. Switching the music
// off only mutes its audio source, so the music keeps running silently.
#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {
class AudioSource;
}

namespace pq {

class BackgroundMusic : public engine::Component {
 public:
  static inline engine::Handle<BackgroundMusic> instance;  // the live player, if any

  engine::AudioSource* audioSource = nullptr;  // the audio source of this object (clip, loop)

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace pq
