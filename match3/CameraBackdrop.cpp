/*
 * Scales and centres the sprite on the main camera in each late update, so it follows changes of
 * the camera's position and view size.
 */
#include "match3/CameraBackdrop.h"

#include <algorithm>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"

namespace pq {

void CameraBackdrop::LateUpdate(const engine::Time&) {
  engine::Camera* camera = engine::Camera::main();
  auto* sprite = GetComponent<engine::SpriteRenderer>();
  if (!camera || !sprite) return;
  engine::Vec2 local = sprite->localSize();
  // Guards the divisions below against a sprite without a size.
  if (local.x <= 0 || local.y <= 0) return;
  engine::Vec2 view = camera->viewSize();
  // A 6 × 10 view over a 4 × 5 sprite gives ratios 1.5 and 2; scale 2 makes it 8 × 10, which
  // covers both sides.
  float scale = std::max(view.x / local.x, view.y / local.y);  // cover, keeping the proportions
  engine::Vec3 at = camera->transform().position();
  transform().localScale = {scale, scale, 1};
  transform().SetPosition({at.x, at.y, 0});
}

}  // namespace pq
