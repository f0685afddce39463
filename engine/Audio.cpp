/*
 * Keeps the one current audio backend and implements the headless one, which makes no sound but
 * answers as if it did. Play and PlayOneShot append to a history; Play also keeps a voice record,
 * and IsPlaying compares that record's start with the clock, so time alone ends a clip that
 * doesn't loop.
 */
#include "engine/Audio.h"

#include <algorithm>

#include "engine/Engine.h"

namespace engine {
namespace {

// The clock stands at 0 while no engine exists.
double Now() { return Engine::exists() ? Engine::current().time().unscaledTime : 0; }

std::unique_ptr<AudioBackend>& Current() {
  static std::unique_ptr<AudioBackend> backend = std::make_unique<HeadlessAudio>();
  return backend;
}

}  // namespace

// ---------------------------------------------------------------- headless backend

const HeadlessAudio::Voice* HeadlessAudio::Find(int voice) const {
  auto it = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; });
  return it == voices_.end() ? nullptr : &*it;
}

void HeadlessAudio::Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float gain) {
  // Stopping first keeps at most one record per voice. With a null clip the voice just falls
  // silent and nothing is recorded.
  Stop(voice);
  if (!clip) return;
  voices_.push_back({voice, clip, loop, gain, Now()});
  played_.push_back({clip->name, voice, loop, false, gain, Now()});
}

void HeadlessAudio::PlayOneShot(int voice, const std::shared_ptr<AudioClip>& clip, float gain) {
  if (clip) played_.push_back({clip->name, voice, false, true, gain, Now()});
}

void HeadlessAudio::Stop(int voice) {
  std::erase_if(voices_, [&](const Voice& v) { return v.id == voice; });
}

void HeadlessAudio::SetGain(int voice, float gain) {
  for (Voice& v : voices_)
    if (v.id == voice) v.gain = gain;
}

bool HeadlessAudio::IsPlaying(int voice) const {
  const Voice* v = Find(voice);
  if (!v) return false;
  if (v->loop || v->clip->length <= 0) return true;
  // A 2-second clip started at 10 plays at 11.9 but no longer at 12; its record stays until the
  // voice is stopped or reused.
  return Now() - v->start < v->clip->length;
}

float HeadlessAudio::Gain(int voice) const {
  const Voice* v = Find(voice);
  return v && IsPlaying(voice) ? v->gain : 0;
}

// ---------------------------------------------------------------- the current backend

AudioBackend& Audio::backend() { return *Current(); }

void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
  Current() = backend ? std::move(backend) : std::make_unique<HeadlessAudio>();
}

HeadlessAudio* Audio::headless() { return dynamic_cast<HeadlessAudio*>(Current().get()); }

int Audio::NewVoice() {
  static int next = 0;
  return ++next;
}

}  // namespace engine
