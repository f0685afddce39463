/*
 * Turns a component's clip, mute and volume into calls on the current backend, all on one voice
 * taken at construction. Fields may be changed freely: LateUpdate compares the resulting gain with
 * the last one sent and passes on differences only.
 */
#include "engine/AudioSource.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/Audio.h"

namespace engine {

AudioSource::AudioSource() : voice_(Audio::NewVoice()) {}

float AudioSource::Gain() const { return mute ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

void AudioSource::Play() {
  if (!clip) return;
  // Remembered so that LateUpdate doesn't send the same gain again.
  appliedGain_ = Gain();
  Audio::backend().Play(voice_, clip, loop, appliedGain_);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!oneShot) return;
  // A muted source still makes the request, at gain 0; volume 0.5 with scale 0.5 gives 0.25.
  Audio::backend().PlayOneShot(voice_, oneShot, Gain() * std::clamp(volumeScale, 0.0f, 1.0f));
}

void AudioSource::Stop() { Audio::backend().Stop(voice_); }

bool AudioSource::isPlaying() const { return Audio::backend().IsPlaying(voice_); }

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::LateUpdate(const Time&) {
  float gain = Gain();
  if (gain == appliedGain_) return;
  appliedGain_ = gain;
  Audio::backend().SetGain(voice_, gain);
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

void AudioSource::Describe(nlohmann::json& out) const {
  if (clip) out["clip"] = clip->name;
  out["playing"] = isPlaying();
  if (mute) out["mute"] = true;
}

}  // namespace engine
