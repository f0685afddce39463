/*
 * Restarts a burst by setting its first frame at once, then running scale and fade tweens side by
 * side.
 */
#include "match3/TileParticles.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"

namespace pq {

void TileParticles::Play() {
  engine::GameObject* go = gameObject();
  // Tweens left from an earlier use of this pooled object would otherwise keep writing scale and
  // alpha against the new ones.
  engine::Engine::current().tweens().KillByOwner(go);
  go->transform.localScale = {startScale * stretch.x, startScale * stretch.y, 1};
  engine::TweenScale(go, engine::Vec3{endScale * stretch.x, endScale * stretch.y, 1}, duration);
  if (auto* sprite = GetComponent<engine::SpriteRenderer>()) {
    sprite->color = color;
    auto renderer = engine::MakeHandle(sprite);
    engine::TweenFloat(go, color.a, 0.0f, duration, [renderer](float a) {
      if (auto* r = renderer.get()) r->color.a = a;
    });
  }
}

}  // namespace pq
