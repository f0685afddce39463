// Sound: clip lengths from file headers, AudioSource over the headless backend (what it
// records, mute, volume, lifetimes), and the SDL_mixer backend on SDL's dummy sound device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "SdlTestSupport.h"
#include "engine/Audio.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/sdl/MixerAudio.h"

namespace {

using namespace engine;

// Appends the low bytes of v, least significant first, the order WAV and Ogg headers use. v has 32
// bits, so bytes may be 4 at most. 22050 (0x5622) in 4 bytes becomes 22 56 00 00.
void Le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
}

// A mono 16-bit WAV of a 440 Hz tone.
std::string Wav(double seconds, int rate = 22050) {
  // The fraction is cut off: 0.5 s at 22050 Hz gives 11025 samples, which are 22050 bytes of
  // sound.
  uint32_t samples = static_cast<uint32_t>(seconds * rate);
  std::string w = "RIFF";
  Le(w, 36 + samples * 2, 4);
  w += "WAVEfmt ";
  Le(w, 16, 4);
  Le(w, 1, 2);  // PCM
  Le(w, 1, 2);  // mono
  Le(w, static_cast<uint32_t>(rate), 4);
  // Bytes per second, bytes per sample frame and bits per sample follow from one 16-bit channel
  // and have to agree with the samples written below.
  Le(w, static_cast<uint32_t>(rate) * 2, 4);
  Le(w, 2, 2);
  Le(w, 16, 2);
  w += "LIST";  // a chunk to skip before the data
  Le(w, 4, 4);
  w += "INFO";
  w += "data";
  Le(w, samples * 2, 4);
  // The tone peaks at 8000 of the 32767 a sample can hold. The cast to int16_t gives negative
  // values their two's-complement bits, of which Le writes two bytes.
  for (uint32_t i = 0; i < samples; ++i)
    Le(w, static_cast<uint32_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / rate))) & 0xffff, 2);
  return w;
}

// The two Ogg pages the length is read from: the Vorbis identification header and a last
// page whose granule position counts the samples.
std::string OggHeaders(uint32_t rate, uint64_t samples) {
  std::string page = "OggS";
  // Zero bytes are appended as characters, since a string literal would end at the first one. Flag
  // 2 marks the page that begins the stream.
  page += '\0';
  page += '\x02';
  Le(page, 0, 4);
  Le(page, 0, 4);
  // After a 64-bit granule position of 0 come serial number 1, page number 0 and a checksum left
  // at 0.
  Le(page, 1, 4);
  Le(page, 0, 4);
  Le(page, 0, 4);
  // One segment of 0x1e = 30 bytes, the size of a Vorbis identification packet.
  page += '\x01';
  page += '\x1e';
  page += "\x01vorbis";
  Le(page, 0, 4);
  page += '\x02';
  Le(page, rate, 4);
  page += std::string(11, '\0');
  page += std::string(100, 'x');  // audio pages
  std::string last = "OggS";
  last += '\0';
  // Flag 4 marks the stream's last page. Its 64-bit granule position takes two calls, low half
  // first, because Le takes 32 bits.
  last += '\x04';
  Le(last, static_cast<uint32_t>(samples), 4);
  Le(last, static_cast<uint32_t>(samples >> 32), 4);
  last += std::string(20, '\0');
  return page + last;
}

TEST(SdlAudioClip, LengthComesFromTheFileHeaders) {
  pqtest::TempDir dir("clip");
  auto wav = AudioClip::Load(pqtest::WriteFile(dir / "Blast.wav", Wav(0.5)));
  ASSERT_NE(wav, nullptr);
  EXPECT_EQ(wav->name, "Blast");
  EXPECT_NEAR(wav->length, 0.5, 1e-3);
  // 132300 samples at 44100 a second last 3 s.
  EXPECT_NEAR(AudioClip::ReadLength(pqtest::WriteFile(dir / "m.ogg", OggHeaders(44100, 44100 * 3))), 3.0, 1e-6);
  EXPECT_EQ(AudioClip::ReadLength(pqtest::WriteFile(dir / "junk.wav", "RIFF....not a wave")), 0);
  // The first 30 bytes end inside the format chunk's body (bytes 20 to 35), so no data chunk is
  // left to measure.
  EXPECT_EQ(AudioClip::ReadLength(pqtest::WriteFile(dir / "cut.wav", Wav(0.5).substr(0, 30))), 0);
  EXPECT_EQ(AudioClip::Load(dir / "none.wav"), nullptr);
  EXPECT_EQ(AudioClip::Load(dir / "Blast.wav", "Boom")->name, "Boom");
}

// Gives a test one AudioSource with a quarter-second clip. The source belongs to its game object,
// so the raw pointer is good only until that object is destroyed.
class SdlAudioSource : public pqtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // With no backend set, Audio falls back to the headless one, whose records the tests read.
    // They count from zero, so records of an earlier test must not remain.
    Audio::SetBackend(nullptr);
    headless = Audio::headless();
    ASSERT_NE(headless, nullptr);
    clip = AudioClip::Load(pqtest::WriteFile(dir / "Pop.wav", Wav(0.25)));
    source = GameObject::Create("Sfx")->AddComponent<AudioSource>();
    source->clip = clip;
  }
  void TearDown() override {
    EngineTest::TearDown();
    Audio::SetBackend(nullptr);
  }
  pqtest::TempDir dir{"source"};
  HeadlessAudio* headless = nullptr;
  std::shared_ptr<AudioClip> clip;
  AudioSource* source = nullptr;
};

TEST_F(SdlAudioSource, HeadlessBackendRecordsWhatPlayedAndRespectsMute) {
  source->Play();
  ASSERT_EQ(headless->played().size(), 1u);
  EXPECT_EQ(headless->played()[0].clip, "Pop");
  EXPECT_EQ(headless->played()[0].gain, 1);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_TRUE(headless->Audible(source->voice()));

  source->mute = true;
  // mute and volume are plain fields; the playing voice takes them over when a frame runs.
  Frames(1);
  EXPECT_TRUE(source->isPlaying()) << "a muted source still plays, silently";
  EXPECT_FALSE(headless->Audible(source->voice()));
  EXPECT_EQ(headless->Gain(source->voice()), 0);
  source->mute = false;
  source->volume = 0.5f;
  Frames(1);
  EXPECT_FLOAT_EQ(headless->Gain(source->voice()), 0.5f);

  Frames(20);  // a third of a second: the quarter-second clip is over
  EXPECT_FALSE(source->isPlaying());

  source->mute = true;
  // A source muted beforehand starts at gain 0 at once, with no frame in between.
  source->Play();
  EXPECT_EQ(headless->played().back().gain, 0) << "started muted";
  EXPECT_FALSE(headless->Audible(source->voice()));
}

TEST_F(SdlAudioSource, LoopsOneShotsAndStopping) {
  source->loop = true;
  source->Play();
  // Thirty frames are half a second, twice the clip's length.
  Frames(30);
  EXPECT_TRUE(source->isPlaying()) << "a loop outlasts its clip";
  source->Stop();
  EXPECT_FALSE(source->isPlaying());

  source->volume = 0.8f;
  source->PlayOneShot(clip, 0.5f);
  // The loop above is the first record, the one-shot the second, with gain 0.8 * 0.5 = 0.4.
  ASSERT_EQ(headless->played().size(), 2u);
  EXPECT_TRUE(headless->played().back().oneShot);
  EXPECT_FLOAT_EQ(headless->played().back().gain, 0.4f);
  EXPECT_FALSE(source->isPlaying()) << "a one-shot is not the source's clip";

  source->Play();
  source->gameObject()->SetActive(false);
  EXPECT_FALSE(source->isPlaying()) << "deactivating the object stops it";
  source->gameObject()->SetActive(true);
  source->playOnAwake = true;
  source->SetEnabled(false);
  source->SetEnabled(true);
  EXPECT_TRUE(source->isPlaying()) << "playOnAwake plays when enabled";
  // The voice number is kept because the source cannot be asked once its object is destroyed.
  int voice = source->voice();
  Destroy(source->gameObject());
  Frames(1);
  EXPECT_FALSE(headless->IsPlaying(voice));
  source = nullptr;

  auto* silent = GameObject::Create("NoClip")->AddComponent<AudioSource>();
  size_t before = headless->played().size();
  silent->Play();
  EXPECT_EQ(headless->played().size(), before) << "nothing to play";
}

TEST(SdlMixerAudio, OneClipStartedManyTimesAtOnceSoundsOnce) {
  pqtest::UseDummyDrivers();
  pqtest::TempDir dir("mixer-merge");
  auto press = AudioClip::Load(pqtest::WriteFile(dir / "Press.wav", Wav(0.3)));
  auto other = AudioClip::Load(pqtest::WriteFile(dir / "Other.wav", Wav(0.3)));
  Log::SetConsoleEnabled(false);
  {
    sdl::MixerAudio mixer;
    ASSERT_TRUE(mixer.ok()) << mixer.error();
    // With the one-shot below, nine starts of one clip share a single channel, yet voice 1 still
    // counts as playing.
    for (int voice = 1; voice <= 8; ++voice) mixer.Play(voice, press, false, 1);  // eight blocks in one tap
    mixer.PlayOneShot(9, press, 1);
    EXPECT_EQ(mixer.soundingChannels(), 1) << "copies in phase would only add up and clip";
    EXPECT_TRUE(mixer.IsPlaying(1));
    mixer.Play(10, other, false, 1);
    mixer.Play(11, press, true, 1);
    EXPECT_EQ(mixer.soundingChannels(), 3) << "another clip, and a loop, sound on their own";
    // Long enough for the next start not to merge, and short enough that the 0.3 s clips still
    // sound and are counted.
    SDL_Delay(60);
    mixer.Play(12, press, false, 1);
    EXPECT_EQ(mixer.soundingChannels(), 4) << "a later start is a new sound";
  }
  Log::SetConsoleEnabled(true);
}

TEST(SdlMixerAudio, PlaysStopsAndEndsOnTheDummyDevice) {
  pqtest::UseDummyDrivers();
  pqtest::TempDir dir("mixer");
  auto clip = AudioClip::Load(pqtest::WriteFile(dir / "Beep.wav", Wav(0.15)));
  auto broken = AudioClip::Load(pqtest::WriteFile(dir / "Broken.wav", "RIFF nonsense"));
  Log::SetConsoleEnabled(false);
  {
    sdl::MixerAudio mixer;
    ASSERT_TRUE(mixer.ok()) << mixer.error();
    mixer.Play(1, clip, false, 1);
    EXPECT_TRUE(mixer.IsPlaying(1));
    EXPECT_FALSE(mixer.IsPlaying(2));
    mixer.SetGain(1, 0);
    EXPECT_TRUE(mixer.IsPlaying(1));
    mixer.Stop(1);
    EXPECT_FALSE(mixer.IsPlaying(1));

    std::vector<std::shared_ptr<AudioClip>> many;  // more different sounds than the first channels
    for (int i = 0; i < 40; ++i)
      many.push_back(AudioClip::Load(pqtest::WriteFile(dir / ("Beep" + std::to_string(i) + ".wav"), Wav(0.15))));
    // Loaded first: on a busy machine loading takes longer than the clip lasts.
    mixer.Play(1, clip, false, 1);
    mixer.Play(2, clip, true, 1);
    // The one-shots share voice number 3 without replacing one another. Forty of them, the clip
    // and the loop make the 42 channels below.
    for (const auto& c : many) mixer.PlayOneShot(3, c, 0.2f);
    EXPECT_EQ(mixer.soundingChannels(), 42);
    // The dummy device plays in real time, but a loaded machine may starve its thread.
    for (int waited = 0; mixer.IsPlaying(1) && waited < 10000; waited += 50) SDL_Delay(50);
    EXPECT_FALSE(mixer.IsPlaying(1)) << "the clip ended by itself";
    EXPECT_TRUE(mixer.IsPlaying(2)) << "the loop goes on";
    mixer.SetPaused(true);
    EXPECT_TRUE(mixer.IsPlaying(2)) << "paused, not stopped";
    mixer.SetPaused(false);
    mixer.Stop(2);
    EXPECT_FALSE(mixer.IsPlaying(2));

    // A clip whose file cannot be decoded leaves its voice silent and not playing.
    mixer.Play(4, broken, false, 1);
    EXPECT_FALSE(mixer.IsPlaying(4));
  }
  Log::SetConsoleEnabled(true);
}

}  // namespace
