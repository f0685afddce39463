// Mono sample buffers at the synthesiser's one sample rate, and the few operations the
// recipes combine them with. Samples are floats where ±1 is full scale.
#pragma once

#include <cstddef>
#include <vector>

namespace synth {

constexpr int kSampleRate = 22050;

using Signal = std::vector<float>;

// Number of samples in `seconds` (rounded to the nearest sample, never negative).
size_t Samples(double seconds);
double Seconds(const Signal& s);

// Adds src × gain into dst starting `atSeconds` in; dst grows when src reaches past its end.
void MixInto(Signal& dst, const Signal& src, double atSeconds, float gain = 1);
// Adds src × gain into dst starting at sample `offset`, wrapping round dst's end: whatever
// rings past the end of a loop sounds again at its start, so the loop has no seam.
void MixWrapped(Signal& dst, const Signal& src, size_t offset, float gain = 1);

float Peak(const Signal& s);
// Scales s so that its largest magnitude is `peak` (a silent signal stays silent).
void Normalize(Signal& s, float peak);
// Short linear ramps at both ends so that a one-shot starts and stops at zero.
void FadeEdges(Signal& s, double fadeInSeconds, double fadeOutSeconds);

}  // namespace synth
