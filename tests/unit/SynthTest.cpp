// The sound synthesiser: every recipe makes a well-formed, audible, unclipped WAV of a sensible
// length, the same bytes every time, and the music loop joins its end to its start smoothly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "tools/synth/Pluck.h"
#include "tools/synth/Recipes.h"
#include "tools/synth/Wav.h"

namespace {

struct Pcm {
  int channels = 0, rate = 0, bits = 0, format = 0;
  uint32_t byteRate = 0, blockAlign = 0;
  std::vector<int16_t> samples;
  double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// Reads a RIFF/WAVE file chunk by chunk, as a player would; nothing on any inconsistency.
std::optional<Pcm> ParseWav(const std::vector<uint8_t>& b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;
  if (Le(b, 4, 4) != b.size() - 8) return std::nullopt;
  Pcm pcm;
  bool haveFmt = false, haveData = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t size = Le(b, at + 4, 4);
    if (at + 8 + size > b.size()) return std::nullopt;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
      pcm.format = static_cast<int>(Le(b, at + 8, 2));
      pcm.channels = static_cast<int>(Le(b, at + 10, 2));
      pcm.rate = static_cast<int>(Le(b, at + 12, 4));
      pcm.byteRate = Le(b, at + 16, 4);
      pcm.blockAlign = Le(b, at + 20, 2);
      pcm.bits = static_cast<int>(Le(b, at + 22, 2));
      haveFmt = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      if (size % 2) return std::nullopt;
      for (size_t i = 0; i < size; i += 2) pcm.samples.push_back(static_cast<int16_t>(Le(b, at + 8 + i, 2)));
      haveData = true;
    }
    at += 8 + size + (size & 1);
  }
  if (!haveFmt || !haveData) return std::nullopt;
  return pcm;
}

double Full(int16_t v) { return v / 32767.0; }

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += Full(v) * Full(v);
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// The step from the last sample to the first, against the largest step among the `window`
// samples on either side of the joint. A click is a jump that stands out from its neighbours.
struct Joint {
  double step, neighbours;
};
Joint LoopJoint(const std::vector<double>& s, size_t window = 64) {
  size_t n = s.size();
  double neighbours = 0;
  for (size_t i = 0; i + 1 < window; ++i) {
    neighbours = std::max(neighbours, std::fabs(s[i + 1] - s[i]));
    neighbours = std::max(neighbours, std::fabs(s[n - 1 - i] - s[n - 2 - i]));
  }
  return {std::fabs(s[0] - s[n - 1]), neighbours};
}

bool JoinsSmoothly(const std::vector<double>& s) {
  Joint j = LoopJoint(s);
  return j.step <= j.neighbours && j.step < 0.1;
}

std::vector<double> ToDouble(const std::vector<int16_t>& s) {
  std::vector<double> out;
  for (int16_t v : s) out.push_back(Full(v));
  return out;
}

std::vector<double> SineCycles(double cycles, size_t n) {
  std::vector<double> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = 0.5 * std::sin(2 * std::numbers::pi * cycles * static_cast<double>(i) / n);
  return s;
}

}  // namespace

TEST(SynthTest, EverySoundTheGamePlaysHasARecipeAndOneMusicLoop) {
  for (const char* name :
       {"CubePressError", "CubePress", "Ball", "Stone", "IceBreak", "Collectable", "Bomb", "ColorBomb", "Dynamite",
        "BoosterAward", "ReachedGoal", "ButtonClick", "LevelWon", "LevelLost", "Reward"}) {
    const synth::Recipe* r = synth::FindRecipe(name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_FALSE(r->loops) << name;
  }
  EXPECT_EQ(std::count_if(synth::AllRecipes().begin(), synth::AllRecipes().end(),
                          [](const synth::Recipe& r) { return r.loops; }),
            1);
  EXPECT_EQ(synth::FindRecipe("NoSuchSound"), nullptr);
}

TEST(SynthTest, EveryRecipeIsAWellFormedAudibleUnclippedWavOfSensibleLength) {
  for (const synth::Recipe& r : synth::AllRecipes()) {
    SCOPED_TRACE(r.name);
    synth::Signal s = r.render();
    // Headroom before quantising: nothing is clamped at full scale.
    EXPECT_LE(synth::Peak(s), 1.0f);

    auto pcm = ParseWav(synth::EncodeWav(s));
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->format, 1);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->rate, 22050);
    EXPECT_EQ(pcm->bits, 16);
    EXPECT_EQ(pcm->blockAlign, 2u);
    EXPECT_EQ(pcm->byteRate, 44100u);
    ASSERT_EQ(pcm->samples.size(), s.size());

    if (r.loops) {
      EXPECT_GE(pcm->seconds(), 20.0);
      EXPECT_LE(pcm->seconds(), 30.0);
    } else {
      EXPECT_GE(pcm->seconds(), 0.08);
      EXPECT_LE(pcm->seconds(), 1.5);
      // One-shots start and stop at rest, so they never click in or out.
      EXPECT_LE(std::abs(Full(pcm->samples.front())), 0.01);
      EXPECT_LE(std::abs(Full(pcm->samples.back())), 0.01);
    }
    EXPECT_GT(Rms(pcm->samples), 0.05) << "too quiet";
    // No offset: a sound that does not swing round zero wastes headroom and thumps.
    double sum = 0;
    for (int16_t v : pcm->samples) sum += Full(v);
    EXPECT_LE(std::abs(sum / pcm->samples.size()), 0.005) << "DC offset";
    int pinned = static_cast<int>(
        std::count_if(pcm->samples.begin(), pcm->samples.end(), [](int16_t v) { return v >= 32767 || v <= -32767; }));
    EXPECT_EQ(pinned, 0) << "samples at full scale";
  }
}

TEST(SynthTest, RecipesAreDeterministic) {
  for (const synth::Recipe& r : synth::AllRecipes())
    EXPECT_TRUE(synth::EncodeWav(r.render()) == synth::EncodeWav(r.render())) << r.name;
}

TEST(SynthTest, MusicLoopEndJoinsItsStartWithoutAClick) {
  // The check itself: a whole number of cycles joins smoothly, a broken cycle does not.
  EXPECT_TRUE(JoinsSmoothly(SineCycles(40, 22050)));
  EXPECT_FALSE(JoinsSmoothly(SineCycles(40.3, 22050)));

  const synth::Recipe* music = synth::FindRecipe("MusicLoop");
  ASSERT_NE(music, nullptr);
  auto pcm = ParseWav(synth::EncodeWav(music->render()));
  ASSERT_TRUE(pcm.has_value());
  std::vector<double> s = ToDouble(pcm->samples);
  Joint j = LoopJoint(s);
  EXPECT_LE(j.step, j.neighbours) << "the joint jumps more than the music around it";
  EXPECT_LT(j.step, 0.1);
  // The joint is one more bar line: notes still ringing at the end go on at the start, so the
  // level in the first few milliseconds against the last few changes no more than at the
  // music's own bar lines. (A loop whose tails were cut off drops to near silence there.)
  const size_t n = pcm->samples.size(), bar = 3 * 22050;
  auto rms = [&](size_t from, size_t len) {
    double sum = 0;
    for (size_t i = 0; i < len; ++i) sum += std::pow(Full(pcm->samples[(from + i) % n]), 2);
    return std::sqrt(sum / static_cast<double>(len));
  };
  for (size_t window : {44u, 110u}) {  // 2 and 5 ms
    SCOPED_TRACE(window);
    auto change = [&](size_t line) { return rms(line, window) / rms(line + n - window, window); };
    double lo = 1e9, hi = 0;
    for (size_t line = bar; line < n; line += bar) {
      lo = std::min(lo, change(line));
      hi = std::max(hi, change(line));
    }
    EXPECT_GE(change(0), lo / 1.2);
    EXPECT_LE(change(0), hi * 1.2);
  }
}

TEST(SynthTest, PluckedNotesAreInTune) {
  for (double hz : {220.0, 440.0, 659.25, 1046.5}) {
    synth::Signal s = synth::Pluck::Render(hz, 0.5, 7, 0.6f);
    // The autocorrelation peaks at the period; search one octave either side of it.
    size_t from = 2000, len = 4000;
    double period = 22050.0 / hz;
    size_t best = 0;
    double bestCorr = -1e9;
    for (size_t lag = static_cast<size_t>(period / 1.5); lag <= static_cast<size_t>(period * 1.5); ++lag) {
      double c = 0;
      for (size_t i = from; i < from + len; ++i) c += s[i] * s[i + lag];
      if (c > bestCorr) bestCorr = c, best = lag;
    }
    EXPECT_NEAR(static_cast<double>(best), period, 1.0) << hz << " Hz";
  }
}

#ifdef PQ_SOUNDS_DIR
TEST(SynthTest, BuildWroteEveryRecipeIntoTheSoundsFolder) {
  for (const synth::Recipe& r : synth::AllRecipes()) {
    std::filesystem::path file = std::filesystem::path(PQ_SOUNDS_DIR) / (r.name + ".wav");
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << file;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytes == synth::EncodeWav(r.render())) << file << " differs from its recipe";
  }
}
#endif
