// Sound output behind one interface. AudioSource components talk to the current backend through
// voices: every source owns a voice id, a voice plays one clip at a time (Play replaces it) and
// may have one-shots layered over it. The default backend is headless: it plays nothing and
// records what was asked, so tests and headless runs can check the sounds a game made. The
// desktop backend (engine/sdl/MixerAudio) plays through SDL_mixer. Install a backend before
// sounds start and put the headless one back (SetBackend(nullptr)) before its device closes.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/AudioClip.h"

namespace engine {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Plays `clip` from its start on `voice` at `gain` (0 silent .. 1 full), replacing what the
  // voice played; a looping clip repeats until stopped.
  virtual void Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float gain) = 0;
  // Plays `clip` once over whatever `voice` plays; Stop(voice) ends it too.
  virtual void PlayOneShot(int voice, const std::shared_ptr<AudioClip>& clip, float gain) = 0;
  virtual void Stop(int voice) = 0;
  // Changes the gain of what the voice plays now (mute is a gain of 0).
  virtual void SetGain(int voice, float gain) = 0;
  // True while the voice's clip (not its one-shots) is sounding or looping, muted or not.
  virtual bool IsPlaying(int voice) const = 0;
  // Holds every sound (the window is minimised) or lets them go on.
  virtual void SetPaused(bool paused) = 0;
};

// Plays nothing; remembers every request. A voice stops "playing" once its clip's length has
// passed in real time (the engine's unscaled clock), unless it loops or its length is unknown.
class HeadlessAudio : public AudioBackend {
 public:
  struct Played {
    std::string clip;  // the clip's name
    int voice = 0;
    bool loop = false;
    bool oneShot = false;
    float gain = 1;  // as asked when it started
    double at = 0;   // real time when it started
  };

  void Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float gain) override;
  void PlayOneShot(int voice, const std::shared_ptr<AudioClip>& clip, float gain) override;
  void Stop(int voice) override;
  void SetGain(int voice, float gain) override;
  bool IsPlaying(int voice) const override;
  void SetPaused(bool paused) override { paused_ = paused; }

  // Every request to play, oldest first.
  const std::vector<Played>& played() const { return played_; }
  void ClearHistory() { played_.clear(); }
  // The gain the voice plays at now; 0 when it plays nothing.
  float Gain(int voice) const;
  // Playing and heard: not muted, not zero volume, not paused.
  bool Audible(int voice) const { return IsPlaying(voice) && Gain(voice) > 0 && !paused_; }
  bool paused() const { return paused_; }

 private:
  struct Voice {
    int id = 0;
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    float gain = 1;
    double start = 0;
  };
  const Voice* Find(int voice) const;
  std::vector<Voice> voices_;
  std::vector<Played> played_;
  bool paused_ = false;
};

class Audio {
 public:
  // The current backend: a headless one unless another was installed.
  static AudioBackend& backend();
  // Installs `backend`; nullptr puts a fresh headless one back.
  static void SetBackend(std::unique_ptr<AudioBackend> backend);
  // The current backend when it is the headless one, else nullptr.
  static HeadlessAudio* headless();
  // A new voice id, unique for the process.
  static int NewVoice();
};

}  // namespace engine
