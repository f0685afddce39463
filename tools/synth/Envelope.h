// Amplitude envelopes: attack-decay-sustain-release for held notes, and a plain exponential
// decay for percussive ones.
#pragma once

namespace synth {

class Envelope {
 public:
  double attack = 0.005;  // seconds from 0 to 1
  double decay = 0.1;     // seconds from 1 to `sustain`
  float sustain = 0.7f;   // level while held
  double release = 0.2;   // seconds from the level at release to 0

  // Level at `t` seconds after the note began, for a note held `hold` seconds.
  float At(double t, double hold) const;
  // How long the note sounds in all, release included.
  double Length(double hold) const { return hold + release; }

  // e^(−t/τ): 1 at t = 0, 1/e after τ seconds; 0 before the start.
  static float Decay(double t, double tau);
};

}  // namespace synth
