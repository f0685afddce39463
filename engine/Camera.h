// Camera: the orthographic view of the world. It looks down the z axis from its object's
// position; orthographicSize is half the view's height in world units and the view's aspect
// is the reference canvas's (1080 / 1920), so the view is 2 × size × aspect wide. Rotation of
// the camera object is not taken into account. Canvas-unit points ("screen" points here)
// map onto the view: (0, 0) the lower-left corner, (1080, 1920) the upper right.
// A size of 0 or less is treated as a tiny positive size, so conversions never divide by 0.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Camera : public Component {
 public:
  float orthographicSize = 5;
  Color backgroundColor{0, 0, 0, 1};

  // The active, enabled camera on an object tagged "MainCamera", else the first active,
  // enabled camera in tree order; nullptr when there is none.
  static Camera* main();

  float aspect() const;
  // Width and height of the view in world units.
  Vec2 viewSize() const;
  // The view in world units.
  Rect viewRect() const;

  // Viewport points run from (0, 0) at the lower left to (1, 1) at the upper right.
  Vec2 WorldToViewportPoint(Vec3 world) const;
  // The world point on the plane z = 0.
  Vec3 ViewportToWorldPoint(Vec2 viewport) const;
  Vec2 WorldToScreenPoint(Vec3 world) const;
  Vec3 ScreenToWorldPoint(Vec2 canvasPoint) const;
};

}  // namespace engine
