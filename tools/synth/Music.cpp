// The background music: 8 bars at 80 beats a minute (24 seconds) in C major, for four gentle
// voices: a soft pad, a round bass, a plucked arpeggio and a sine melody with a little echo,
// plus a quiet shaker. Every note is mixed into one circular buffer, so the tails of the last
// bar ring on into the first one and the loop joins itself without a seam.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tools/synth/Envelope.h"
#include "tools/synth/Filter.h"
#include "tools/synth/Noise.h"
#include "tools/synth/Oscillator.h"
#include "tools/synth/Pluck.h"
#include "tools/synth/Recipes.h"

namespace synth {
namespace {

using Shape = Oscillator::Shape;

constexpr double kBeat = 0.75;  // seconds
constexpr int kBeatsPerBar = 4;
constexpr double kBar = kBeat * kBeatsPerBar;

struct Chord {
  int bass;      // MIDI note of the bass
  int tones[3];  // MIDI notes of the pad, low to high
};

// I – vi – IV – V – I – vi – ii – V: the last bar leads back into the first.
const Chord kChords[] = {
    {48, {60, 64, 67}}, {45, {60, 64, 69}}, {41, {60, 65, 69}}, {43, {59, 62, 67}},
    {48, {60, 64, 67}}, {45, {60, 64, 69}}, {50, {62, 65, 69}}, {43, {59, 62, 67}},
};
constexpr int kBars = static_cast<int>(std::size(kChords));

struct MelodyNote {
  int bar;
  double beat, beats;
  int midi;
};

const MelodyNote kMelody[] = {
    {0, 0, 1.5, 76}, {0, 1.5, 0.5, 74}, {0, 2, 2, 72},                       //
    {1, 0, 1, 72},   {1, 1, 1, 76},     {1, 2, 2, 81},                       //
    {2, 0, 1.5, 79}, {2, 1.5, 0.5, 77}, {2, 2, 1, 76},   {2, 3, 1, 72},      //
    {3, 0, 3, 74},                                                           //
    {4, 0, 1, 76},   {4, 1, 1, 79},     {4, 2, 1.5, 84}, {4, 3.5, 0.5, 83},  //
    {5, 0, 2, 81},   {5, 2, 2, 76},                                          //
    {6, 0, 1, 77},   {6, 1, 1, 76},     {6, 2, 2, 74},                       //
    {7, 0, 1, 71},   {7, 1, 1, 74},     {7, 2, 2, 79},
};

double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

size_t At(int bar, double beat) { return Samples(bar * kBar + beat * kBeat); }

template <class F>
Signal Render(double seconds, F&& sample) {
  Signal s(Samples(seconds));
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(sample(static_cast<double>(i) / kSampleRate));
  return s;
}

// Two slightly detuned triangles, low-passed, swelling in and out slowly.
Signal PadNote(int midi, double hold) {
  Envelope env;
  env.attack = 0.6;
  env.decay = 0.5;
  env.sustain = 0.8f;
  env.release = 0.9;
  Oscillator a(Shape::Triangle), b(Shape::Triangle, 0.37);
  Filter lp;
  double hz = Hz(midi);
  return Render(env.Length(hold), [&](double t) {
    float v = 0.5f * (a.Next(hz * 1.0017) + b.Next(hz / 1.0017));
    return lp.Process(v, 1200).low * env.At(t, hold);
  });
}

Signal BassNote(int midi, double hold) {
  Envelope env;
  env.attack = 0.01;
  env.decay = 0.3;
  env.sustain = 0.6f;
  env.release = 0.25;
  Oscillator sine, tri(Shape::Triangle);
  double hz = Hz(midi);
  return Render(env.Length(hold), [&](double t) { return (sine.Next(hz) + 0.3f * tri.Next(hz)) * env.At(t, hold); });
}

Signal LeadNote(int midi, double hold) {
  Envelope env;
  env.attack = 0.04;
  env.decay = 0.2;
  env.sustain = 0.75f;
  env.release = 0.3;
  Oscillator sine, octave;
  double hz = Hz(midi);
  return Render(env.Length(hold), [&](double t) {
    double depth = 0.004 * std::clamp((t - 0.2) / 0.3, 0.0, 1.0);
    double f = hz * (1 + depth * std::sin(2 * std::numbers::pi * 5 * t));
    return (sine.Next(f) + 0.15f * octave.Next(2 * f)) * env.At(t, hold);
  });
}

Signal ShakerHit(Noise& noise) {
  Filter hp;
  return Render(0.08, [&](double t) {
    return hp.Process(noise.Next(), 6000, 0.7).high * std::min(1.0, t / 0.003) * Envelope::Decay(t, 0.02);
  });
}

// A feedback echo on a loop: the repeats that would fall past the end fall into the start.
// Two passes settle it: by the end of the first, what the start lacked has died away.
void CircularEcho(Signal& s, size_t delay, float feedback) {
  if (s.empty() || delay == 0) return;
  const Signal dry = s;
  const size_t n = s.size();
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < n; ++i) s[i] = dry[i] + feedback * s[(i + n - delay % n) % n];
}

}  // namespace

Signal MusicLoop() {
  const size_t length = Samples(kBars * kBar);
  Signal bed(length, 0.0f), lead(length, 0.0f);

  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& c = kChords[bar];
    for (int tone : c.tones) MixWrapped(bed, PadNote(tone, kBar - 0.3), At(bar, 0), 0.12f);

    // Root on the first beat, fifth on the third.
    MixWrapped(bed, BassNote(c.bass, 1.2), At(bar, 0), 0.35f);
    MixWrapped(bed, BassNote(c.bass + 7, 1.2), At(bar, 2), 0.3f);

    // Eighth-note arpeggio over the chord, an octave up.
    const int pattern[] = {0, 2, 1, 2, 3, 2, 1, 2};
    for (int step = 0; step < 8; ++step) {
      int idx = pattern[step];
      int midi = (idx == 3 ? c.tones[0] + 12 : c.tones[idx]) + 12;
      Signal note = Pluck::Render(Hz(midi), 1.2, static_cast<uint32_t>(1000 + bar * 8 + step), 0.6f);
      FadeEdges(note, 0.003, 0.1);  // a soft pick: no click at the onset
      MixWrapped(lead, note, At(bar, step * 0.5), step % 2 ? 0.16f : 0.22f);
    }
  }
  for (const MelodyNote& m : kMelody)
    MixWrapped(lead, LeadNote(m.midi, m.beats * kBeat - 0.05), At(m.bar, m.beat), 0.22f);

  CircularEcho(lead, Samples(kBeat * 0.75), 0.25f);

  Noise shaker(71);
  for (int bar = 0; bar < kBars; ++bar)
    for (int beat = 0; beat < kBeatsPerBar; ++beat) MixWrapped(bed, ShakerHit(shaker), At(bar, beat + 0.5), 0.05f);

  for (size_t i = 0; i < length; ++i) bed[i] += lead[i];
  Normalize(bed, 0.8f);
  return bed;
}

}  // namespace synth
