#include "tools/synth/Pluck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/synth/Filter.h"
#include "tools/synth/Noise.h"

namespace synth {

Signal Pluck::Render(double hz, double seconds, uint32_t seed, float damping) {
  Signal out(Samples(seconds), 0.0f);
  if (hz <= 0 || out.empty()) return out;
  // The loss filter mixes each sample with the one before; weighted `keep`, it delays the loop
  // by (1 − keep) samples. An all-pass stage supplies the fraction of a sample the integer
  // delay line cannot, so the note is in tune.
  float keep = 1.0f - 0.5f * std::clamp(damping, 0.0f, 1.0f);
  double want = kSampleRate / hz - (1.0 - keep);
  size_t length = static_cast<size_t>(std::max(2.0, std::floor(want - 0.1)));
  double frac = std::clamp(want - static_cast<double>(length), 0.1, 1.1);
  double c = (1 - frac) / (1 + frac);

  std::vector<float> line(length);
  Noise noise(seed);
  OnePole soften;  // a softened burst plucks rounder than raw white noise
  for (float& v : line) v = soften.LowPass(noise.Next(), hz * 6);
  float mean = 0;
  for (float v : line) mean += v;
  mean /= static_cast<float>(line.size());
  for (float& v : line) v -= mean;  // no offset, so the note dies away to silence

  size_t pos = 0;
  float prev = 0;
  double apIn = 0, apOut = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    float cur = line[pos];
    out[i] = cur;
    double lossy = keep * cur + (1 - keep) * prev;
    double shifted = c * lossy + apIn - c * apOut;
    apIn = lossy;
    apOut = shifted;
    prev = cur;
    line[pos] = static_cast<float>(0.997 * shifted);
    pos = (pos + 1) % line.size();
  }
  return out;
}

}  // namespace synth
