#pragma once
// What the physics world's own source files share: the kinds of Bullet objects it files and the
// small pose helpers. Not for use outside platform/bullet/.
#include <algorithm>
#include <cmath>

#include "platform/bullet/convert.h"
#include "platform/bullet/physics_world.h"
#include "platform/layers.h"

namespace platform::bullet_detail {

// The user index every collision object of the world carries.
enum ObjectKind { kBodyObject = 1, kStaticObject = 2, kTriggerObject = 3 };

inline int LayerOf(const btCollisionObject* o) {
  switch (o->getUserIndex()) {
    case kBodyObject: return static_cast<const PhysicsWorld::BodyRec*>(o->getUserPointer())->layer;
    case kStaticObject:
    case kTriggerObject: return static_cast<const PhysicsWorld::ColliderRec*>(o->getUserPointer())->layer;
    default: return 0;
  }
}

inline btTransform PoseOf(const Transform& t) { return btTransform(ToBt(t.Rotation()), ToBt(t.Position())); }

inline float MaxAbs(const glm::vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

}  // namespace platform::bullet_detail

namespace platform {

// Whether the broadphase may pair two objects (their layers, triggers, ignore-collision bodies).
inline bool PhysicsWorld::PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
  const int ka = a->getUserIndex(), kb = b->getUserIndex();
  if (ka == bullet_detail::kTriggerObject || kb == bullet_detail::kTriggerObject) return false;  // triggers are found by sweeps
  const int la = bullet_detail::LayerOf(a), lb = bullet_detail::LayerOf(b);
  if (!Collides(la, lb)) return false;
  if (ka == bullet_detail::kBodyObject && kb == bullet_detail::kBodyObject &&
      (la == Layers::kIgnoreCollision || lb == Layers::kIgnoreCollision))
    return false;
  return true;
}

}  // namespace platform
