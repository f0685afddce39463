// MixerAudio: the audio backend (Audio.h) that plays through SDL_mixer on the default sound
// device. Every voice plays on a mixer channel of its own; channels are added as sounds
// overlap (up to 256). Clips are decoded (WAV, Ogg Vorbis) the first time they play and kept.
// One-shots keep the gain they started with. Install it with Audio::SetBackend and put the
// headless backend back before it is destroyed. Main thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Audio.h"
#include "engine/sdl/SdlSystem.h"

struct Mix_Chunk;

namespace engine::sdl {

class MixerAudio : public AudioBackend {
 public:
  MixerAudio();
  ~MixerAudio() override;

  // False when no sound device could be opened (see error()); it then plays nothing.
  bool ok() const { return open_; }
  const std::string& error() const { return error_; }

  void Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float gain) override;
  void PlayOneShot(int voice, const std::shared_ptr<AudioClip>& clip, float gain) override;
  void Stop(int voice) override;
  void SetGain(int voice, float gain) override;
  bool IsPlaying(int voice) const override;
  void SetPaused(bool paused) override;
  // How many channels are sounding now.
  int soundingChannels() const;

 private:
  struct Channel {
    int voice = 0;  // 0: free as far as we know
    bool oneShot = false;
    Mix_Chunk* chunk = nullptr;
    std::uint32_t startedAt = 0;  // SDL ticks
  };
  Mix_Chunk* Chunk(const AudioClip& clip);
  int Start(Mix_Chunk* chunk, int voice, bool oneShot, bool loop, float gain);

  SdlSystem sdl_;
  bool open_ = false;
  bool audioStarted_ = false;
  std::string error_;
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  std::unordered_map<int, int> voiceChannel_;  // voice -> its main channel
  std::vector<Channel> channels_;
};

}  // namespace engine::sdl
