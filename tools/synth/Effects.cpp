// The one-shot sound effects: the board's, and the screens' (a button, a level won or lost, a
// reward). Each is built from a few layers (a pitched body, a noise texture, short accents),
// then normalised to its own loudness and given clean edges.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/synth/Envelope.h"
#include "tools/synth/Filter.h"
#include "tools/synth/Noise.h"
#include "tools/synth/Oscillator.h"
#include "tools/synth/Recipes.h"

namespace synth {
namespace {

using Shape = Oscillator::Shape;

// Calls sample(t) for every sample of `seconds`, t in seconds from the start.
template <class F>
Signal Render(double seconds, F&& sample) {
  Signal s(Samples(seconds));
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(sample(static_cast<double>(i) / kSampleRate));
  return s;
}

// A linear rise over `attack` seconds; keeps note starts free of clicks.
float Rise(double t, double attack) { return t <= 0 ? 0.0f : static_cast<float>(std::min(1.0, t / attack)); }

float Decay(double t, double tau) { return Envelope::Decay(t, tau); }

Signal Finish(Signal s, float peak) {
  Normalize(s, peak);
  FadeEdges(s, 0.001, 0.015);
  return s;
}

// A struck note that dies away: `shape` at `hz`, time constant `tau`, low-passed at `cutoff`.
Signal Blip(Shape shape, double hz, double seconds, double tau, double cutoff) {
  Oscillator osc(shape);
  Filter lp;
  return Render(seconds,
                [&](double t) { return lp.Process(osc.Next(hz), cutoff).low * Rise(t, 0.003) * Decay(t, tau); });
}

// A small bell: the fundamental with two inharmonic partials that fade sooner.
Signal Bell(double hz, double seconds, double tau) {
  Oscillator a, b, c;
  return Render(seconds, [&](double t) {
    float v =
        a.Next(hz) + 0.35f * b.Next(hz * 2.76) * Decay(t, tau * 0.4) + 0.15f * c.Next(hz * 5.4) * Decay(t, tau * 0.2);
    return v * Rise(t, 0.002) * Decay(t, tau);
  });
}

// A soft chime: triangle with its octave.
Signal Chime(double hz, double seconds, double tau) {
  Oscillator tri(Shape::Triangle), octave;
  return Render(seconds, [&](double t) {
    return (0.7f * tri.Next(hz) + 0.3f * octave.Next(hz * 2)) * Rise(t, 0.003) * Decay(t, tau);
  });
}

// A warm brass-like note: saw and sine through a filter that opens with the envelope.
Signal Horn(double hz, double hold, double seconds) {
  Oscillator saw(Shape::Saw), sine;
  Filter lp;
  Envelope env;
  env.attack = 0.012;
  env.decay = 0.08;
  env.sustain = 0.65f;
  env.release = std::max(0.05, seconds - hold);
  return Render(seconds, [&](double t) {
    double vibrato = 1 + 0.006 * std::sin(2 * std::numbers::pi * 5.5 * t) * std::clamp((t - 0.15) / 0.2, 0.0, 1.0);
    float level = env.At(t, hold);
    float raw = 0.5f * saw.Next(hz * vibrato) + 0.5f * sine.Next(hz * vibrato);
    return lp.Process(raw, 900 + 2200 * level).low * level;
  });
}

// The blast shared by the bombs: a falling sine thump under noise whose brightness closes fast.
Signal Explosion(double seconds, double lowHz, double boomTau, double debrisTau, uint32_t seed) {
  Oscillator boom;
  Noise noise(seed);
  Filter lp;
  return Render(seconds, [&](double t) {
    double hz = lowHz + 3 * lowHz * Decay(t, 0.05);
    float v = boom.Next(hz) * Rise(t, 0.003) * Decay(t, boomTau);
    double cutoff = 180 + 3200 * Decay(t, 0.06);
    v += 0.8f * lp.Process(noise.Next(), cutoff, 0.8).low * Rise(t, 0.001) * Decay(t, debrisTau);
    return std::tanh(1.6f * v);  // soft saturation gives the blast some weight
  });
}

}  // namespace

// A round, bubbly pop: a quick downward chirp with a tiny click on top.
Signal CubePress() {
  Oscillator body, overtone;
  Noise noise(11);
  Filter click;
  return Finish(Render(0.16,
                       [&](double t) {
                         double hz = 520 + 700 * Decay(t, 0.02);
                         float v = body.Next(hz) * Decay(t, 0.045);
                         v += 0.25f * overtone.Next(hz * 2) * Decay(t, 0.02);
                         v += 0.3f * click.Process(noise.Next(), 3500, 1.5).band * Decay(t, 0.004);
                         return v * Rise(t, 0.002);
                       }),
                0.7f);
}

// A dull, falling double "bonk": nothing happened.
Signal CubePressError() {
  Signal s = Blip(Shape::Square, 196, 0.14, 0.045, 900);
  MixInto(s, Blip(Shape::Square, 156, 0.17, 0.06, 800), 0.13);
  return Finish(std::move(s), 0.55f);
}

// A rubbery "boing" whose pitch wobbles as it rises.
Signal Ball() {
  Oscillator osc, sub(Shape::Triangle);
  return Finish(Render(0.36,
                       [&](double t) {
                         double wobble = 1 + 0.22 * std::sin(2 * std::numbers::pi * 13 * t) * Decay(t, 0.1);
                         double hz = (240 + 120 * (1 - Decay(t, 0.08))) * wobble;
                         return (osc.Next(hz) + 0.35f * sub.Next(hz / 2)) * Rise(t, 0.003) * Decay(t, 0.11);
                       }),
                0.75f);
}

// A low thump and a crumble of gritty grains: a stone cracks apart.
Signal Stone() {
  Oscillator thump;
  Noise noise(23);
  Filter grit;
  const double grainAt[] = {0, 0.045, 0.085, 0.14, 0.2, 0.27};
  const float grainAmp[] = {1, 0.7f, 0.55f, 0.4f, 0.28f, 0.18f};
  return Finish(Render(0.42,
                       [&](double t) {
                         float v = 0.9f * thump.Next(60 + 70 * Decay(t, 0.03)) * Rise(t, 0.002) * Decay(t, 0.07);
                         float level = 0;
                         for (size_t g = 0; g < std::size(grainAt); ++g)
                           if (t >= grainAt[g])
                             level += grainAmp[g] * Rise(t - grainAt[g], 0.001) * Decay(t - grainAt[g], 0.018);
                         v += 1.6f * level * grit.Process(noise.Next(), 1400, 0.9).band;
                         return v;
                       }),
                0.85f);
}

// A glassy shatter: a bright hiss and a scatter of high, inharmonic pings.
Signal IceBreak() {
  struct Ping {
    double at, hz, tau;
    float amp;
    Oscillator osc;
  };
  Noise draw(31);
  std::vector<Ping> pings;
  for (int i = 0; i < 9; ++i)
    pings.push_back({draw.Range(0, 0.22), draw.Range(2200, 5200), draw.Range(0.05, 0.14),
                     static_cast<float>(draw.Range(0.3, 0.8)), Oscillator()});
  Noise noise(32);
  Filter hiss;
  return Finish(Render(0.6,
                       [&](double t) {
                         float v = 0.7f * hiss.Process(noise.Next(), 3000, 0.7).high * Rise(t, 0.001) * Decay(t, 0.05);
                         for (Ping& p : pings)
                           if (t >= p.at)
                             v += p.amp * p.osc.Next(p.hz) * Rise(t - p.at, 0.001) * Decay(t - p.at, p.tau);
                         return v;
                       }),
                0.7f);
}

// A bright rising bell arpeggio (C, E, G): something good was picked up.
Signal Collectable() {
  Signal s = Bell(1046.5, 0.5, 0.15);
  MixInto(s, Bell(1318.5, 0.43, 0.15), 0.07);
  MixInto(s, Bell(1568.0, 0.36, 0.18), 0.14);
  return Finish(std::move(s), 0.7f);
}

// A line bomb: a short rising zap along the line, then the blast.
Signal Bomb() {
  Noise noise(41);
  Filter zap;
  Signal s = Render(0.22, [&](double t) {
    double hz = 500 * std::pow(8.0, t / 0.22);
    return zap.Process(noise.Next(), hz, 4).band * Rise(t, 0.01) * (1 - static_cast<float>(t / 0.22));
  });
  Signal blast = Explosion(0.7, 42, 0.2, 0.12, 42);
  MixInto(s, blast, 0.04);
  return Finish(std::move(s), 0.9f);
}

// The colour bomb: a swelling FM sweep and a sprinkle of pentatonic sparkles.
Signal ColorBomb() {
  Oscillator carrier, modulator;
  Signal s = Render(0.9, [&](double t) {
    double sweep = 300 * std::pow(4.0, std::min(t / 0.5, 1.0));
    double index = 2.5 * Decay(t, 0.3);
    double hz = sweep * (1 + index * 0.5 * modulator.Next(sweep * 1.5));
    float level = Rise(t, 0.03) * (t < 0.5 ? 1.0f : Decay(t - 0.5, 0.13));
    return 0.6f * carrier.Next(hz) * level;
  });
  const double notes[] = {1568.0, 1760.0, 2093.0, 2349.3, 2637.0, 3136.0};
  Noise pick(51);
  for (double at = 0.1; at < 0.7; at += 0.045) {
    double hz = notes[static_cast<size_t>(pick.Range(0, std::size(notes)))];
    MixInto(s, Bell(hz, 0.18, 0.05), at, 0.3f);
  }
  s.resize(Samples(0.9));
  return Finish(std::move(s), 0.8f);
}

// Dynamite: a crackling fuse, then a deep, long blast.
Signal Dynamite() {
  Noise noise(61), sparks(62);
  Filter hiss;
  float spark = 0;
  Signal s = Render(0.3, [&](double t) {
    if (sparks.Range(0, 1) < 0.004) spark = static_cast<float>(sparks.Range(0.3, 0.8)) * (sparks.Next() < 0 ? -1 : 1);
    float v = 0.25f * hiss.Process(noise.Next(), 5000, 1.2).band + spark;
    spark *= 0.85f;
    return v * Rise(t, 0.02);
  });
  MixInto(s, Explosion(0.8, 34, 0.3, 0.22, 63), 0.26, 1.0f);
  return Finish(std::move(s), 0.9f);
}

// A booster appears: two quick chimes a fifth apart.
Signal BoosterAward() {
  Signal s = Chime(784.0, 0.2, 0.08);
  MixInto(s, Chime(1174.7, 0.36, 0.14), 0.09);
  return Finish(std::move(s), 0.7f);
}

// A goal is reached: a little horn fanfare up the major chord, landing on a held chord.
Signal ReachedGoal() {
  Signal s = Horn(523.25, 0.07, 0.2);
  MixInto(s, Horn(659.25, 0.07, 0.2), 0.1);
  MixInto(s, Horn(783.99, 0.07, 0.2), 0.2);
  MixInto(s, Horn(1046.5, 0.4, 0.6), 0.32);
  MixInto(s, Horn(659.25, 0.4, 0.6), 0.32, 0.6f);
  MixInto(s, Horn(783.99, 0.4, 0.6), 0.32, 0.6f);
  return Finish(std::move(s), 0.8f);
}

// A soft, woody tick: a short downward blip with a breath of filtered noise. Heard on every
// button, so it stays quiet and very short.
Signal ButtonClick() {
  Oscillator body;
  Noise noise(71);
  Filter tap;
  return Finish(Render(0.09,
                       [&](double t) {
                         double hz = 900 + 900 * Decay(t, 0.008);
                         float v = body.Next(hz) * Decay(t, 0.022);
                         v += 0.35f * tap.Process(noise.Next(), 2600, 1.2).band * Decay(t, 0.003);
                         return v * Rise(t, 0.001);
                       }),
                0.45f);
}

// A level won: a quick bell run up the major chord, then a bright held chord of horns.
Signal LevelWon() {
  const double run[] = {523.25, 659.25, 783.99, 1046.5};
  Signal s;
  for (size_t i = 0; i < std::size(run); ++i) MixInto(s, Bell(run[i], 0.35, 0.12), 0.09 * static_cast<double>(i), 0.8f);
  for (double hz : {523.25, 659.25, 783.99}) MixInto(s, Horn(hz, 0.45, 0.9), 0.38, 0.45f);
  MixInto(s, Chime(1568.0, 0.7, 0.25), 0.38, 0.35f);
  return Finish(std::move(s), 0.8f);
}

// A level lost: two soft horn notes sliding down a semitone each, the last one held and
// fading with a slow wobble. Sorry, not sad.
Signal LevelLost() {
  Signal s = Horn(392.0, 0.16, 0.28);
  MixInto(s, Horn(369.99, 0.16, 0.28), 0.24);
  Signal last = Horn(349.23, 0.45, 0.85);
  for (size_t i = 0; i < last.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    last[i] *= static_cast<float>(1 - 0.25 * (1 - std::cos(2 * std::numbers::pi * 4.5 * t)) * std::min(1.0, t / 0.4));
  }
  MixInto(s, last, 0.48);
  return Finish(std::move(s), 0.6f);
}

// A coin: two bright bell strikes a fourth apart, the second ringing on with a shimmer.
Signal Reward() {
  Signal s = Bell(1975.5, 0.12, 0.04);
  MixInto(s, Bell(2637.0, 0.45, 0.14), 0.075);
  Noise noise(81);
  Filter shimmer;
  Signal sparkle = Render(0.3, [&](double t) {
    return 0.15f * shimmer.Process(noise.Next(), 7000, 2).band * Rise(t, 0.02) * Decay(t, 0.08);
  });
  MixInto(s, sparkle, 0.075);
  return Finish(std::move(s), 0.65f);
}

}  // namespace synth
