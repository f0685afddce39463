// TileParticles: a small burst effect on a pooled effect object (the fragments of a destroyed
// tile, a booster's line or blast). Play() starts it from its first frame: the sprite grows
// from `startScale` to `endScale` and fades out over `duration` seconds; `stretch` scales one
// axis further for line effects. The object is given back to its pool by its AutoKillPooled.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace pq {

class TileParticles : public engine::Component {
 public:
  float duration = 0.4f;
  float startScale = 0.6f;
  float endScale = 1.4f;
  engine::Vec2 stretch{1, 1};  // multiplies both scales (a bomb line is long and thin)
  engine::Color color = engine::Color::white();

  // Plays the fragments of the effect.
  void Play();
};

}  // namespace pq
