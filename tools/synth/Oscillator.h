// A phase-accumulating oscillator. The frequency may change every sample (sweeps, vibrato,
// FM); square and saw are band-limited with polyBLEP so they do not alias at 22.05 kHz.
#pragma once

namespace synth {

class Oscillator {
 public:
  enum class Shape { Sine, Triangle, Square, Saw };

  explicit Oscillator(Shape shape = Shape::Sine, double phase = 0) : shape_(shape), phase_(phase) {}

  // The waveform value (-1..1) at the current phase, then advances by one sample of `hz`.
  float Next(double hz);
  double phase() const { return phase_; }

 private:
  Shape shape_;
  double phase_;  // in cycles, 0..1
};

}  // namespace synth
