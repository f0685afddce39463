// AudioSource: a component that plays audio clips through the current audio backend (see
// Audio.h). It plays one clip at a time (Play replaces it) and any number of one-shots over it.
// Changes to mute and volume apply from the same frame's LateUpdate on; a source whose object is
// deactivated or destroyed, or that is disabled, stops. A muted source still counts as playing
// (the music keeps running silently while it is switched off).
#pragma once

#include <memory>

#include "engine/AudioClip.h"
#include "engine/Component.h"

namespace engine {

class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool mute = false;
  float volume = 1;          // 0..1
  bool playOnAwake = false;  // play `clip` each time the source becomes enabled

  AudioSource();

  // Plays `clip` from its start (nothing without a clip).
  void Play();
  // Plays `oneShot` once at volume × volumeScale, overlapping what the source plays.
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);
  void Stop();
  bool isPlaying() const;
  // The voice this source plays on (see Audio.h).
  int voice() const { return voice_; }

  void Describe(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void LateUpdate(const Time&) override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  float Gain() const;
  int voice_;
  float appliedGain_ = -1;
};

}  // namespace engine
