// BoxCollider2D: a rectangle in its object's local space (size, centred at offset) that the
// 2D point test finds. A size of (0, 0) follows the sprite of the SpriteRenderer on the same
// object, so pooled objects whose sprite changes stay right. The test is exact for rotated
// and scaled objects (the point is taken into the object's local space).
//
// Physics2D::OverlapPoint: the object of the collider containing a world point; when several
// do, the one whose sprite has the highest sortingOrder (the SpriteRenderer on the collider's
// object, else the nearest one above it, else 0), then the one latest in tree order, i.e.
// drawn on top. Inactive objects, disabled colliders and objects being destroyed never match.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class BoxCollider2D : public Component {
 public:
  Vec2 size{0, 0};
  Vec2 offset{0, 0};

  // The rectangle's size in local units, after following the sprite when size is (0, 0).
  Vec2 localSize() const;
  bool OverlapPoint(Vec2 world) const;
  // The world-space box around the collider.
  Rect bounds() const;
  // The sorting order the point test ranks this collider by.
  int sortingOrder() const;
};

namespace Physics2D {
GameObject* OverlapPoint(Vec2 world);
// Every object whose collider contains the point, topmost first.
std::vector<GameObject*> OverlapPointAll(Vec2 world);
}  // namespace Physics2D

}  // namespace engine
