/*
 * Decodes clips into mixer chunks and plays them on SDL_mixer channels, with channels_ recording
 * who started what on each index. Play and PlayOneShot both go through Chunk, which caches by
 * file, and then Start, which merges with a copy just begun, takes an idle channel or adds more.
 * Only Play enters its channel in voiceChannel_, so SetGain and IsPlaying see a voice's main
 * sound, while Stop scans the channels to reach one-shots too. A channel is reused once its sound
 * ends, so an entry in voiceChannel_ counts only while channels_ still names the same voice.
 */
#include "engine/sdl/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace engine::sdl {
namespace {
constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 256;
// A clip started again this soon after it last started joins the copy already sounding: copies
// in phase only add up to one louder copy, and a tap that clears eight blocks would otherwise
// clip the mix for a tenth of a second.
constexpr std::uint32_t kMergeMs = 30;
constexpr int kMerged = -2;

int Volume(float gain) { return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
}  // namespace

MixerAudio::MixerAudio() {
  if (!sdl_.ok()) {
    error_ = sdl_.error();
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = std::string("no sound device: ") + SDL_GetError();
    return;
  }
  // Kept apart from open_, so that the destructor shuts the audio subsystem down even when the
  // device itself could not be opened.
  audioStarted_ = true;
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    error_ = std::string("the sound device cannot be opened: ") + Mix_GetError();
    return;
  }
  Mix_AllocateChannels(kFirstChannels);
  channels_.resize(kFirstChannels);
  open_ = true;
}

MixerAudio::~MixerAudio() {
  if (open_) {
    Mix_HaltChannel(-1);
    // Chunks are freed after the halt, when no channel reads them, and before the mixer closes.
    for (auto& [file, chunk] : chunks_)
      if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
  }
  if (audioStarted_) {
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

// A failed decode is stored as null, so a bad file is reported once and not read again on later
// plays. Clips naming the same file share one chunk.
Mix_Chunk* MixerAudio::Chunk(const AudioClip& clip) {
  if (auto it = chunks_.find(clip.file); it != chunks_.end()) return it->second;
  Mix_Chunk* chunk = Mix_LoadWAV(clip.file.c_str());
  if (!chunk) Log::Warning("the sound \"" + clip.name + "\" (" + clip.file + ") cannot be decoded: " + Mix_GetError());
  chunks_[clip.file] = chunk;
  return chunk;
}

// Returns the channel used, kMerged when an earlier copy stands in for this start, or -1 when
// nothing could be played.
int MixerAudio::Start(Mix_Chunk* chunk, int voice, bool oneShot, bool loop, float gain) {
  const std::uint32_t now = SDL_GetTicks();
  if (!loop)
    for (int i = 0; i < static_cast<int>(channels_.size()); ++i) {
      const Channel& c = channels_[static_cast<size_t>(i)];
      // The unsigned subtraction stays right when the tick counter wraps: started at 4294967290,
      // now 10, gives 16 ms.
      if (c.chunk == chunk && now - c.startedAt < kMergeMs && Mix_Playing(i)) return kMerged;
    }
  int channel = -1;
  for (int i = 0; i < static_cast<int>(channels_.size()) && channel < 0; ++i)
    if (!Mix_Playing(i)) channel = i;
  // Doubles the channels (32, 64, 128, 256); the first new index is the old count, so it is idle.
  if (channel < 0 && static_cast<int>(channels_.size()) < kMaxChannels) {
    channel = static_cast<int>(channels_.size());
    int more = std::min(kMaxChannels, channel * 2);
    Mix_AllocateChannels(more);
    channels_.resize(static_cast<size_t>(more));
  }
  if (channel < 0) {
    Log::Warning("too many sounds at once; one is dropped");
    return -1;
  }
  Mix_Volume(channel, Volume(gain));  // before it starts, so that no loud first buffer slips out
  if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) return -1;
  // A loop records no chunk, so a later single play of the same clip never merges into it.
  channels_[static_cast<size_t>(channel)] = {voice, oneShot, loop ? nullptr : chunk, now};
  return channel;
}

void MixerAudio::Play(int voice, const std::shared_ptr<AudioClip>& clip, bool loop, float gain) {
  if (!open_) return;
  // The voice's old sound is halted only if the channel is still its own; after that sound ended,
  // another voice may have taken the channel.
  if (auto it = voiceChannel_.find(voice); it != voiceChannel_.end()) {
    if (channels_[static_cast<size_t>(it->second)].voice == voice) Mix_HaltChannel(it->second);
    voiceChannel_.erase(it);
  }
  if (!clip) return;
  Mix_Chunk* chunk = Chunk(*clip);
  if (!chunk) return;
  // A merged start sounds as part of the earlier copy; the voice has no channel of its own.
  int channel = Start(chunk, voice, false, loop, gain);
  if (channel >= 0) voiceChannel_[voice] = channel;
}

void MixerAudio::PlayOneShot(int voice, const std::shared_ptr<AudioClip>& clip, float gain) {
  if (!open_ || !clip) return;
  if (Mix_Chunk* chunk = Chunk(*clip)) Start(chunk, voice, true, false, gain);
}

void MixerAudio::Stop(int voice) {
  if (!open_) return;
  // One-shots are not in voiceChannel_, so the whole table is searched for the voice.
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].voice == voice) {
      Mix_HaltChannel(static_cast<int>(i));
      channels_[i] = {};
    }
  voiceChannel_.erase(voice);
}

void MixerAudio::SetGain(int voice, float gain) {
  if (auto it = voiceChannel_.find(voice); open_ && it != voiceChannel_.end())
    if (channels_[static_cast<size_t>(it->second)].voice == voice) Mix_Volume(it->second, Volume(gain));
}

bool MixerAudio::IsPlaying(int voice) const {
  auto it = voiceChannel_.find(voice);
  if (!open_ || it == voiceChannel_.end()) return false;
  const Channel& c = channels_[static_cast<size_t>(it->second)];
  return c.voice == voice && !c.oneShot && Mix_Playing(it->second);
}

int MixerAudio::soundingChannels() const { return open_ ? Mix_Playing(-1) : 0; }

void MixerAudio::SetPaused(bool paused) {
  if (!open_) return;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

}  // namespace engine::sdl
