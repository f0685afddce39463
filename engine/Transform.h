// Placement of a GameObject relative to its parent: position, rotation about z (degrees,
// kept as given so full turns survive), and scale. World values compose up the parent chain.
#pragma once

#include "engine/Math.h"

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}

  Vec3 localPosition{};
  Vec3 localEulerAngles{};  // z is the 2D rotation; values beyond 360 are kept
  Vec3 localScale = Vec3::one();

  GameObject* gameObject() const { return owner_; }

  Vec3 position() const;
  void SetPosition(Vec3 world);
  Vec3 lossyScale() const;
  float worldRotationZ() const;

  // Maps a point of this object's local space to world space, and back.
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

 private:
  GameObject* owner_;
};

}  // namespace engine
