/*
 * Restores a tile's neutral look for reuse, leaving its tint and position as they were.
 */
#include "match3/TileEntity.h"

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"

namespace pq {

void TileEntity::ResetLook() {
  if (auto* sprite = GetComponent<engine::SpriteRenderer>()) sprite->color.a = 1;
  transform().localScale = engine::Vec3::one();
  transform().localEulerAngles = {};
}

}  // namespace pq
