/*
 * Converts points between an object's local space and the world by recursing up the parent chain.
 * Apply and Unapply each handle one level. World values are computed afresh on each call, so a
 * parent's change shows at once.
 */
#include "engine/Transform.h"

#include <cmath>

#include "engine/GameObject.h"

namespace engine {
namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Scales, then rotates, then moves: with scale 2, rotation 90 and position (5, 0), the point (1,
// 0) becomes (2, 0), (0, 2) and finally (5, 2).
Vec3 Apply(const Transform& t, Vec3 p) {
  float r = t.localEulerAngles.z * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  float x = p.x * t.localScale.x, y = p.y * t.localScale.y;
  return {x * c - y * s + t.localPosition.x, x * s + y * c + t.localPosition.y,
          p.z * t.localScale.z + t.localPosition.z};
}

Vec3 Unapply(const Transform& t, Vec3 p) {
  float r = -t.localEulerAngles.z * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  float x = p.x - t.localPosition.x, y = p.y - t.localPosition.y;
  float rx = x * c - y * s, ry = x * s + y * c;
  // A zero scale cannot be undone; the tiny divisor avoids dividing by zero but makes nonzero
  // offsets huge.
  auto safe = [](float v) { return v == 0 ? 1e-12f : v; };
  return {rx / safe(t.localScale.x), ry / safe(t.localScale.y), (p.z - t.localPosition.z) / safe(t.localScale.z)};
}
}  // namespace

Vec3 Transform::TransformPoint(Vec3 local) const {
  Vec3 p = Apply(*this, local);
  GameObject* parent = owner_->parent();
  return parent ? parent->transform.TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  GameObject* parent = owner_->parent();
  // The outermost parent is undone first, the reverse of TransformPoint's order.
  Vec3 inParent = parent ? parent->transform.InverseTransformPoint(world) : world;
  return Unapply(*this, inParent);
}

Vec3 Transform::position() const {
  GameObject* parent = owner_->parent();
  return parent ? parent->transform.TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vec3 world) {
  GameObject* parent = owner_->parent();
  localPosition = parent ? parent->transform.InverseTransformPoint(world) : world;
}

Vec3 Transform::lossyScale() const {
  GameObject* parent = owner_->parent();
  Vec3 s = localScale;
  if (parent) {
    // Scales multiply axis by axis, leaving out rotations between levels.
    Vec3 p = parent->transform.lossyScale();
    s = {s.x * p.x, s.y * p.y, s.z * p.z};
  }
  return s;
}

float Transform::worldRotationZ() const {
  GameObject* parent = owner_->parent();
  return localEulerAngles.z + (parent ? parent->transform.worldRotationZ() : 0.0f);
}

}  // namespace engine
