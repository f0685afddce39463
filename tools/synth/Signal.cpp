/*
 * Converts between times and sample counts, and mixes, scales and fades buffers in place.
 */
#include "tools/synth/Signal.h"

#include <algorithm>
#include <cmath>

namespace synth {

size_t Samples(double seconds) {
  // Written as a negation so that NaN, too, gives 0 instead of reaching the cast.
  if (!(seconds > 0)) return 0;
  return static_cast<size_t>(std::lround(seconds * kSampleRate));
}

double Seconds(const Signal& s) { return static_cast<double>(s.size()) / kSampleRate; }

void MixInto(Signal& dst, const Signal& src, double atSeconds, float gain) {
  size_t offset = Samples(atSeconds);
  if (dst.size() < offset + src.size()) dst.resize(offset + src.size(), 0.0f);
  for (size_t i = 0; i < src.size(); ++i) dst[offset + i] += src[i] * gain;
}

void MixWrapped(Signal& dst, const Signal& src, size_t offset, float gain) {
  if (dst.empty()) return;
  size_t n = dst.size();
  // The remainder is taken for each sample, so a src longer than dst wraps round more than once.
  for (size_t i = 0; i < src.size(); ++i) dst[(offset + i) % n] += src[i] * gain;
}

float Peak(const Signal& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}

void Normalize(Signal& s, float peak) {
  float current = Peak(s);
  if (current <= 0) return;
  float k = peak / current;
  for (float& v : s) v *= k;
}

void FadeEdges(Signal& s, double fadeInSeconds, double fadeOutSeconds) {
  size_t in = std::min(Samples(fadeInSeconds), s.size());
  size_t out = std::min(Samples(fadeOutSeconds), s.size());
  // The first sample is multiplied by 0 and the one after the ramp is left whole; 0.003 s gives 66
  // steps. Where the two ramps overlap, both factors apply.
  for (size_t i = 0; i < in; ++i) s[i] *= static_cast<float>(i) / static_cast<float>(in);
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

}  // namespace synth
