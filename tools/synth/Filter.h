// A state-variable filter (the trapezoidal form, stable under fast cutoff sweeps) giving
// low-, band- and high-pass outputs of one input, and a one-pole low-pass for gentle smoothing.
#pragma once

namespace synth {

class Filter {
 public:
  struct Out {
    float low, band, high;
  };
  // Filters one sample; `cutoffHz` is kept below the Nyquist limit, `q` 0.5 (soft) .. 10 (ringing).
  Out Process(float in, double cutoffHz, double q = 0.707);

 private:
  double ic1_ = 0, ic2_ = 0;
};

class OnePole {
 public:
  float LowPass(float in, double cutoffHz);

 private:
  double y_ = 0;
};

}  // namespace synth
